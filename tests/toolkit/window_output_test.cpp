// Window text output: window coordinates, frame titles, clearing and the cursor.
#include "toolkit/window_output.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/screen_dump.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/screen_surface.h"
#include "toolkit/window_stack.h"

namespace toolkit {
namespace {

using testing_support::CellAttr;
using testing_support::CellChar;
using testing_support::RowText;
using toolkit_testing::Offset80;

// Columns of a row holding character ch, as first and last.
std::pair<int, int> Span(int row, std::uint8_t ch) {
  // Zero means the character was not found, since columns count from 1; callers test first for 0
  // to prove a title is gone. Gaps between the first and last match are not noticed.
  int first = 0, last = 0;
  for (int column = 1; column <= 80; ++column) {
    if (CellChar(row, column) != ch)
      continue;
    if (first == 0)
      first = column;
    last = column;
  }
  return {first, last};
}

// The listing window: the whole screen, double-line frame.
class FullScreenWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit_testing::StartWindows();
    // The frame occupies the outermost cells, so window position (row, column) is screen position
    // (row + 1, column + 1), and the interior has 23 rows of 78 columns.
    OpenWindow(1, 1, 25, 80, 0x1F, 0x1E, 3, 26);
  }
};

TEST_F(FullScreenWindowTest, WriteAtCountsFromTheFirstCellInsideTheFrame) {
  SetCursorPos(20, 20);
  WriteAt(1, 1, "A");
  WriteAt(22, 1, "B");
  EXPECT_EQ(CellChar(2, 2), 'A');
  EXPECT_EQ(CellChar(23, 2), 'B');
  EXPECT_EQ(CellAttr(23, 2), 0x1F);
  EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(23, 3));
  EXPECT_EQ(CursorRow(), 20);  // writing does not move the cursor
  EXPECT_EQ(CursorColumn(), 20);

  WindowTextAttr = 0x71;
  WriteAt(5, 10, "hi");
  EXPECT_EQ(CellAttr(6, 11), 0x71);
}

TEST_F(FullScreenWindowTest, FrameTitlesStandWhereTheirAlignmentPutsThem) {
  struct Case {
    std::uint8_t edge, align;
    std::size_t length;
    int row, first, last;
  };
  // A title keeps two cells free at each end of the edge, so it can fill columns 3 to 78. A
  // right-aligned one of 36 starts at 78 - 35 = 43. Centring 47 leaves 33 spare cells, 16 on the
  // left and 17 on the right, which gives columns 17 to 63.
  const Case cases[] = {
      {4, kAlignLeft, 10, 1, 3, 12},
      {4, kAlignLeft, 100, 1, 3, 78},  // cut to the 76 cells between the margins
      {4, kAlignRight, 36, 1, 43, 78},
      {5, kAlignCentre, 47, 25, 17, 63},
      {5, 3, 47, 25, 17, 63},  // any other alignment centres
  };
  for (const Case& c : cases) {
    // Both edges are redrawn before each case, as characters left from a longer title would widen
    // the span found.
    ClearFrameTitle(4);
    ClearFrameTitle(5);
    SetOutputPos(5, 5);
    WriteFrameTitle(c.edge, c.align, 0x1D, std::string(c.length, 't'));
    EXPECT_EQ(Span(c.row, 't'), std::make_pair(c.first, c.last))
        << int(c.edge) << "/" << int(c.align) << "/" << c.length;
    EXPECT_EQ(CellAttr(c.row, c.first), 0x1D);
    EXPECT_EQ(CellChar(c.row, c.last + 1), 0xCD);
    EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(5, 5));  // titles keep the output position
  }
}

TEST_F(FullScreenWindowTest, ClearFrameTitleRedrawsTheEdgeBetweenTheCorners) {
  WriteFrameTitle(4, kAlignLeft, 0x1D, std::string(76, 't'));
  WriteFrameTitle(5, kAlignCentre, 0x1D, "bottom");
  SetOutputPos(9, 9);
  ClearFrameTitle(4);
  EXPECT_EQ(CellChar(1, 1), 0xC9);
  EXPECT_EQ(CellChar(1, 80), 0xBB);
  for (int column = 2; column <= 79; ++column) {
    ASSERT_EQ(CellChar(1, column), 0xCD) << column;
    ASSERT_EQ(CellAttr(1, column), 0x1E) << column;
  }
  // "bottom" has six characters, so centring puts its single 'b' at (1 + 80 + 1 - 6) div 2 = 38.
  EXPECT_EQ(Span(25, 'b').first, 38);  // the bottom title stays
  EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(9, 9));
  ClearFrameTitle(5);
  EXPECT_EQ(Span(25, 'b').first, 0);
  EXPECT_EQ(CellChar(25, 1), 0xC8);
}

TEST_F(FullScreenWindowTest, ClearLineFromBlanksToTheInteriorsRightEdge) {
  for (std::uint8_t row = 1; row <= 23; ++row)
    WriteAt(row, 1, std::string(78, 'x'));
  ClearLineFrom(22, 1, 0x2F);
  EXPECT_EQ(RowText(23, 1, 80), "║" + std::string(78, ' ') + "║");
  EXPECT_EQ(CellAttr(23, 2), 0x2F);
  EXPECT_EQ(CellAttr(23, 79), 0x2F);
  EXPECT_EQ(CellAttr(23, 80), 0x1E);
  // Unlike FillRect, which ends after its last cell, this leaves the output position at the first
  // blanked cell, so new text can be written there directly.
  EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(23, 2));

  ClearLineFrom(3, 36, 0x1F);
  EXPECT_EQ(RowText(4, 35, 3), "xx ");  // window column 36 is screen column 37
  EXPECT_EQ(CellChar(4, 79), ' ');
  EXPECT_EQ(CellChar(4, 80), 0xBA);
  EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(4, 37));

  // A column past the right edge blanks nothing.
  ClearLineFrom(5, 79, 0x1F);
  ClearLineFrom(5, 120, 0x1F);
  EXPECT_EQ(RowText(6, 1, 80), "║" + std::string(78, 'x') + "║");
  EXPECT_EQ(RowText(7, 1, 80), "║" + std::string(78, 'x') + "║");
}

TEST_F(FullScreenWindowTest, ClearWindowBlanksTheInteriorAndHomesCursorAndOutput) {
  WriteAt(10, 10, "something");
  WindowTextAttr = 0x4F;
  // The cursor is moved away from the corner first, so that its return to the first interior cell
  // can be seen.
  GotoWindowXY(12, 30);
  EXPECT_EQ(CursorRow(), 13);
  EXPECT_EQ(CursorColumn(), 31);
  ClearWindow();
  EXPECT_EQ(RowText(11, 1, 80), "║" + std::string(78, ' ') + "║");
  EXPECT_EQ(CellAttr(2, 2), 0x4F);
  EXPECT_EQ(CellAttr(24, 79), 0x4F);
  EXPECT_EQ(CellAttr(1, 1), 0x1E);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(2, 2));
  // The window record counts rows within the window, so row 1 here matches screen row 2 above.
  EXPECT_EQ(WorkingPage.CurrentWindow.CursorRow, 1);
}

TEST(SmallWindowOutput, TitlesAndCentredTextOnA5By40Box) {
  toolkit_testing::StartWindows();
  // The box covers screen rows 10 to 14 and columns 10 to 49. Titles are limited to 40 - 4 = 36
  // characters, and centring 29 gives (10 + 49 + 1 - 29) div 2 = 15.
  OpenWindow(10, 10, 5, 40, 0x4F, 0x4F, 3, 26);
  WriteFrameTitle(5, kAlignCentre, WindowFrameAttr, std::string(29, 't'));
  EXPECT_EQ(Span(14, 't'), std::make_pair(15, 43));
  WriteFrameTitle(4, kAlignLeft, WindowFrameAttr, std::string(50, 'u'));
  EXPECT_EQ(Span(10, 'u'), std::make_pair(12, 47));  // 36 characters
  WriteCentred(2, "Invalid Path");
  EXPECT_EQ(RowText(12, 24, 12), "Invalid Path");
  EXPECT_EQ(CellChar(12, 23), ' ');
  EXPECT_EQ(CellChar(12, 36), ' ');
}

TEST(FrameTitleEdges, ClearFrameTitleRedrawsEachEdgeWithItsOwnLine) {
  toolkit_testing::StartWindows();
  // This frame has different characters at top and bottom, so redrawing both edges with the same
  // one would fail.
  OpenWindow(5, 5, 4, 10, 0x1F, 0x1E, 8, 26);  // half blocks: top DFh, bottom DCh
  WriteFrameTitle(4, kAlignLeft, 0x1D, "top");
  WriteFrameTitle(5, kAlignLeft, 0x1D, "low");
  ClearFrameTitle(4);
  ClearFrameTitle(5);
  EXPECT_EQ(RowText(5, 5, 10), "▐▀▀▀▀▀▀▀▀▌");
  EXPECT_EQ(RowText(8, 5, 10), "▐▄▄▄▄▄▄▄▄▌");
}

TEST(FramelessWindowOutput, ClearFrameTitleUsesBlanksWhenTheWindowHasNoFrame) {
  toolkit_testing::StartWindows();
  FillRect(1, 1, 25, 80, 0x07, 'x');
  OpenWindow(5, 5, 6, 20, 0x1F, 0x1E, 0, 26);
  WriteFrameTitle(4, kAlignLeft, 0x1D, "title");
  // Without a frame the title starts one cell in from the window's left edge, where a framed
  // window leaves two.
  EXPECT_EQ(RowText(5, 5, 8), " title  ");  // on the window's own top row
  ClearFrameTitle(4);
  // There are no corners to keep here, so the whole width of 20 is blanked, and the x on either
  // side must survive. The blanks still take the frame attribute, not the text one.
  EXPECT_EQ(RowText(5, 4, 22), "x" + std::string(20, ' ') + "x");
  EXPECT_EQ(CellAttr(5, 5), 0x1E);
}

}  // namespace
}  // namespace toolkit
