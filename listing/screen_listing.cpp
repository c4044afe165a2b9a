/*
 * The screen listing of one directory in the full-screen listing window: the
 * path on the top frame edge, the entries in two columns of 19 (window rows
 * 2-20, columns 2 and 41), column by column, 38 to a screen page, and the key
 * prompt on window row 22. Positions are window positions (inside the frame).
 */
#include "listing/screen_listing.h"

#include <cstdint>

#include "listing/listing_state.h"
#include "options/options.h"
#include "platform/pc/keyboard.h"
#include "platform/text/bounded_string.h"
#include "toolkit/string_helpers.h"
#include "toolkit/window_output.h"
#include "toolkit/window_stack.h"

namespace listing {

namespace {

constexpr std::uint8_t kFirstRow = 2;
constexpr std::uint8_t kLastRow = 20;
constexpr std::uint8_t kLeftColumn = 2;
constexpr std::uint8_t kRightColumn = 41;
constexpr std::uint8_t kPromptRow = 22;
constexpr std::uint8_t kShownChars = 36;  // name to date; the attribute flags stay off screen

bool PagePauseApplies() {
  return !options::Options.Print || options::Options.PromptsDuringPrint;
}

void TakePagePause() {
  toolkit::WriteCentred(kPromptRow, "<< Press Any Key To Continue >>");
  // Every key continues; an extended key is read whole so that no half of it is left over.
  if (platform::ReadKey() == 0)
    platform::ReadKey();
  toolkit::ClearLineFrom(kPromptRow, 1, toolkit::WindowTextAttr);
}

void WriteTitle(const platform::String& title) {
  toolkit::WriteFrameTitle(toolkit::kEdgeTop, toolkit::kAlignLeft, toolkit::WindowFrameAttr, title);
}

}  // namespace

void ShowListing(std::string_view path_text) {
  const platform::BoundedString<79> path = path_text;
  const platform::String title = "[ " + path + " ]";

  toolkit::ClearWindow();
  toolkit::ClearFrameTitle(toolkit::kEdgeTop);
  WriteTitle(title);

  std::uint8_t row = kFirstRow;
  std::uint8_t column = kLeftColumn;
  for (std::uint32_t i = 1; i <= Listing.FileCount; ++i) {
    if (row > kLastRow) {
      if (column == kLeftColumn) {
        column = kRightColumn;
      } else {
        if (PagePauseApplies())
          TakePagePause();
        toolkit::ClearWindow();
        WriteTitle(title);
        column = kLeftColumn;
      }
      row = kFirstRow;
    }
    toolkit::WriteAt(row, column, toolkit::CopyTextView(Listing.FileLines[i].View(), 1, kShownChars));
    ++row;
  }
  if (PagePauseApplies())
    TakePagePause();
}

}  // namespace listing
