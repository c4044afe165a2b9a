/*
 * Text output in the active window: window coordinates turned into screen
 * coordinates (InnerTop + row - 1, InnerLeft + column - 1, 8-bit) and handed
 * to the screen primitives.
 */
#include "toolkit/window_output.h"

#include <algorithm>

#include "toolkit/frames.h"
#include "toolkit/screen_surface.h"
#include "toolkit/window_stack.h"

namespace toolkit {

namespace {

const WindowRecord& Current() {
  return WorkingPage.CurrentWindow;
}

// With InnerTop 5, window row 1 is screen row 5. Nothing is checked against InnerHeight, so a
// larger row lands outside the window.
std::uint8_t ScreenRow(std::uint8_t row) {
  return static_cast<std::uint8_t>(Current().InnerTop + row - 1);
}

std::uint8_t ScreenColumn(std::uint8_t column) {
  return static_cast<std::uint8_t>(Current().InnerLeft + column - 1);
}

// Any edge value other than kEdgeBottom selects the top row.
std::uint8_t FrameRow(std::uint8_t edge) {
  return edge == kEdgeBottom ? Current().Bottom : Current().Top;
}

}  // namespace

void WriteAt(std::uint8_t row, std::uint8_t column, std::string_view text) {
  WriteTextAt(ScreenRow(row), ScreenColumn(column), WindowTextAttr, text);
}

void WriteCentred(std::uint8_t row, std::string_view text) {
  WriteTextCentred(ScreenRow(row), Current().InnerLeft, Current().InnerRight, WindowTextAttr, text);
}

void WriteFrameTitle(std::uint8_t edge, std::uint8_t align, std::uint16_t attr,
                     std::string_view text) {
  const WindowRecord& w = Current();
  // Titles leave the running output position alone, so a later WriteTextHere continues where the
  // window's text stopped.
  const std::uint16_t kept_position = CurrentScreen.OutputPosition;
  // Held at 0 because a negative room would become a huge size_t and let the whole text through.
  // An InnerWidth of 20 with a margin of 2 leaves 16 characters.
  const int room = std::max(0, w.InnerWidth - 2 * TitleMargin);
  text = text.substr(0, std::min<std::size_t>(text.size(), static_cast<std::size_t>(room)));
  const std::uint8_t row = FrameRow(edge);
  if (align == kAlignLeft) {
    WriteTextAt(row, static_cast<std::uint8_t>(w.InnerLeft + TitleMargin), attr, text);
  } else if (align == kAlignRight) {
    // The last character stands TitleMargin cells left of the interior's right edge.
    const int first = w.InnerRight - TitleMargin - (static_cast<int>(text.size()) - 1);
    // With InnerRight 40, a margin of 2 and 5 characters, first is 34 and the text ends in column
    // 38.
    WriteTextAt(row, static_cast<std::uint8_t>(first), attr, text);
  } else {
    WriteTextCentred(row, w.InnerLeft, w.InnerRight, attr, text);
  }
  CurrentScreen.OutputPosition = kept_position;
}

void ClearFrameTitle(std::uint8_t edge) {
  const WindowRecord& w = Current();
  std::uint8_t line = ' ';
  // Style 0 clears to blanks; other styles get their own edge character back, closing the line
  // where the title stood.
  if (w.TitleFrameStyle != 0) {
    line = FrameChars[w.TitleFrameStyle][edge == kEdgeBottom ? kFrameBottom : kFrameTop];
  }
  const std::uint16_t kept_position = CurrentScreen.OutputPosition;
  FillRect(FrameRow(edge), w.InnerLeft, 1, w.InnerWidth, WindowFrameAttr, line);
  CurrentScreen.OutputPosition = kept_position;
}

void ClearWindow() {
  const WindowRecord& w = Current();
  FillRect(w.InnerTop, w.InnerLeft, w.InnerHeight, w.InnerWidth, WindowTextAttr, ' ');
  // FillRect leaves the output position after the last cell filled, so it is brought back to the
  // top left corner.
  SetOutputPos(w.InnerTop, w.InnerLeft);
  GotoWindowXY(1, 1);
}

void GotoWindowXY(std::uint8_t row, std::uint8_t column) {
  WindowRecord& w = WorkingPage.CurrentWindow;
  w.CursorRow = row;
  w.CursorColumn = column;
  // The record takes the new position in either case; the BIOS cursor moves only for a window with
  // KindScreen set.
  if (w.Flags & KindScreen)
    SetCursorPos(ScreenRow(row), ScreenColumn(column));
}

void ClearLineFrom(std::uint8_t row, std::uint8_t column, std::uint16_t attr) {
  const WindowRecord& w = Current();
  // FillHere starts at the output position, so this must come first.
  SetOutputPos(ScreenRow(row), ScreenColumn(column));
  const std::uint16_t first_blank = CurrentScreen.OutputPosition;
  // A column past the right edge blanks nothing rather than wrapping round
  // to a fill of some 250 cells.
  const int width = w.InnerWidth - column + 1;
  // In a window 20 wide, column 15 gives 6 cells, columns 15 to 20; column 21 gives 0.
  if (width > 0)
    FillHere(1, static_cast<std::uint8_t>(width), attr, ' ');
  // Back to the first blanked cell, so that WriteTextHere can fill the cleared stretch.
  CurrentScreen.OutputPosition = first_blank;
}

}  // namespace toolkit
