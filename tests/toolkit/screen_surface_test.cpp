// The screen primitives on a virtual PC: positions, wrapping, fills,
// saved rectangles, pages, the cursor and retrace-timed stores.
#include "toolkit/screen_surface.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/machine/machine.h"
#include "tests/support/screen_dump.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace toolkit {
namespace {

using testing_support::CellAttr;
using testing_support::CellChar;
using testing_support::RowText;
using toolkit_testing::Offset80;
using toolkit_testing::StartVideo;

class ScreenSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { StartVideo(); }
};

TEST_F(ScreenSurfaceTest, WriteTextAtPutsCellsAndLeavesOutputAfterThem) {
  WriteTextAt(3, 5, 0x1F, "Hello");
  EXPECT_EQ(RowText(3, 4, 7), " Hello ");
  EXPECT_EQ(CellAttr(3, 5), 0x1F);
  EXPECT_EQ(CellAttr(3, 9), 0x1F);
  EXPECT_EQ(CellAttr(3, 10), 0x07);
  EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(3, 10));

  WriteTextHere(0x4E, "!!");
  EXPECT_EQ(RowText(3, 5, 7), "Hello!!");
  EXPECT_EQ(CellAttr(3, 11), 0x4E);
  EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(3, 12));
}

TEST_F(ScreenSurfaceTest, EmptyTextWritesNothingAndSetsOutputToItsPosition) {
  const auto before = toolkit_testing::ScreenBytes();
  WriteTextAt(7, 9, 0x1F, "");
  EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(7, 9));
  EXPECT_EQ(toolkit_testing::ScreenBytes(), before);
}

TEST_F(ScreenSurfaceTest, TextPastColumn80ContinuesInTheNextRow) {
  WriteTextAt(1, 78, 0x1F, "ABCDE");
  EXPECT_EQ(RowText(1, 78, 3), "ABC");
  EXPECT_EQ(RowText(2, 1, 3), "DE ");
  EXPECT_EQ(CellAttr(2, 2), 0x1F);
  EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(2, 3));
}

TEST_F(ScreenSurfaceTest, AttributeBit15WritesCharactersOnly) {
  FillRect(1, 1, 2, 10, 0x1F, '.');
  WriteTextAt(1, 2, 0x8070, "abc");
  FillRect(2, 3, 1, 2, 0x8070, '#');
  EXPECT_EQ(RowText(1, 1, 5), ".abc.");
  EXPECT_EQ(RowText(2, 1, 5), "..##.");
  for (int column = 1; column <= 10; ++column) {
    EXPECT_EQ(CellAttr(1, column), 0x1F) << column;
    EXPECT_EQ(CellAttr(2, column), 0x1F) << column;
  }
}

struct CentringCase {
  std::uint8_t left, right;
  std::size_t length;
  std::uint8_t first_column;
};

TEST_F(ScreenSurfaceTest, WriteTextCentredGivesAnOddSpareColumnToTheRight) {
  const CentringCase cases[] = {
      {2, 79, 48, 17},                                     // 78 columns, 30 spare: 15 each side
      {2, 79, 47, 17},                                     // 31 spare: 15 left, 16 right
      {11, 48, 12, 24}, {1, 80, 80, 1}, {21, 60, 46, 18},  // wider than the span: starts left of it
  };
  for (const CentringCase& c : cases) {
    FillRect(1, 1, 1, 80, 0x07, ' ');
    WriteTextCentred(1, c.left, c.right, 0x1F, std::string(c.length, 'x'));
    int first = 0, last = 0;
    for (int column = 1; column <= 80; ++column) {
      if (CellChar(1, column) != 'x')
        continue;
      if (first == 0)
        first = column;
      last = column;
    }
    EXPECT_EQ(first, c.first_column) << int(c.left) << ".." << int(c.right) << " " << c.length;
    EXPECT_EQ(last, c.first_column + static_cast<int>(c.length) - 1);
    EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(1, last + 1));
  }

  // First column (1 + 10 + 1 - 20) div 2 = -4: five cells before row 2.
  WriteTextCentred(2, 1, 10, 0x1F, std::string(20, 'y'));
  EXPECT_EQ(RowText(1, 75, 6), " yyyyy");
  EXPECT_EQ(RowText(2, 1, 16), std::string(15, 'y') + " ");
}

TEST_F(ScreenSurfaceTest, FillRectFillsRowsAndEndsAfterTheLastCell) {
  FillRect(4, 10, 3, 5, 0x2A, '*');
  EXPECT_EQ(testing_support::ScreenText({3, 9, 5, 7}),
            "       \n"
            " ***** \n"
            " ***** \n"
            " ***** \n"
            "       \n");
  EXPECT_EQ(CellAttr(6, 14), 0x2A);
  EXPECT_EQ(CellAttr(6, 15), 0x07);
  EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(6, 15));

  SetOutputPos(10, 79);
  FillHere(2, 3, 0x2A, '+');  // from the output position, wrapping like text
  EXPECT_EQ(RowText(10, 79, 2), "++");
  EXPECT_EQ(RowText(11, 1, 2), "+ ");
  EXPECT_EQ(RowText(11, 79, 2), "++");
  EXPECT_EQ(RowText(12, 1, 2), "+ ");
  EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(12, 2));
}

// Widths on both sides of the runs the primitives put together at once.
TEST_F(ScreenSurfaceTest, TextsAndFillsOfEveryWidthEndAtTheirLastCell) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (std::uint8_t width = 1; width <= 20; ++width) {
    FillRect(width, 3, 1, width, 0x2A, '*');
    std::string expected(width + 2, ' ');
    expected.replace(1, width, width, '*');
    EXPECT_EQ(RowText(width, 2, width + 2), expected) << int{width};
    EXPECT_EQ(CellAttr(width, 2 + width), 0x2A) << int{width};
    EXPECT_EQ(CellAttr(width, 3 + width), 0x07) << int{width};

    WriteTextAt(width, 41, 0x4E, letters.substr(0, width));
    EXPECT_EQ(RowText(width, 40, width + 2), std::string(" ").append(letters, 0, width).append(" ")) << int{width};
    EXPECT_EQ(CellAttr(width, 40 + width), 0x4E) << int{width};
    EXPECT_EQ(CellAttr(width, 41 + width), 0x07) << int{width};
  }
}

// Each cell's character byte lands at its linear address; its attribute byte follows.
struct WrapCase {
  const char* what;
  platform::FarAddress buffer;
  std::uint32_t cells[4];
};

TEST_F(ScreenSurfaceTest, WritesPastTheSegmentEndWrapWithinItAndPast1MbToAddressZero) {
  const WrapCase cases[] = {
      {"ends at the segment's end", {0xFFF8, 0xB800}, {0xC7FF8, 0xC7FFA, 0xC7FFC, 0xC7FFE}},
      {"wraps to the segment's start", {0xFFFC, 0xB800}, {0xC7FFC, 0xC7FFE, 0xB8000, 0xB8002}},
      {"wraps at 1 MB", {0x7FFC, 0xF800}, {0xFFFFC, 0xFFFFE, 0x00000, 0x00002}},
  };
  for (const WrapCase& c : cases) {
    const auto byte_at = [](std::uint32_t linear) { return platform::pc_state.memory[linear]; };
    CurrentScreen.Buffer = c.buffer;
    WriteTextAt(1, 1, 0x1F, "abcd");
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(byte_at(c.cells[i]), "abcd"[i]) << c.what << ", cell " << i;
      EXPECT_EQ(byte_at(c.cells[i] + 1), 0x1F) << c.what << ", cell " << i;
    }
    EXPECT_EQ(CurrentScreen.OutputPosition, 8) << c.what;
    FillRect(1, 1, 1, 4, 0x2E, '#');
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(byte_at(c.cells[i]), '#') << c.what << ", cell " << i;
      EXPECT_EQ(byte_at(c.cells[i] + 1), 0x2E) << c.what << ", cell " << i;
    }
  }
}

TEST_F(ScreenSurfaceTest, FillRectWithoutRowsOrColumnsWritesNothing) {
  const auto before = toolkit_testing::ScreenBytes();
  FillRect(5, 6, 0, 10, 0x1F, '#');
  EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(5, 6));
  FillRect(8, 9, 3, 0, 0x1F, '#');
  EXPECT_EQ(CurrentScreen.OutputPosition, Offset80(8, 9));
  EXPECT_EQ(toolkit_testing::ScreenBytes(), before);
}

TEST_F(ScreenSurfaceTest, SaveRectCopiesRowsContiguouslyAndRestoreRectPutsThemBack) {
  WriteTextAt(2, 3, 0x11, "abc");
  WriteTextAt(3, 3, 0x22, "def");
  std::uint8_t* buffer_bytes = platform::HostPointer({0, 0x2000}, 12);
  const std::uint16_t position = CurrentScreen.OutputPosition;
  SaveRect(2, 3, 2, 3, {0, 0x2000});
  EXPECT_EQ(CurrentScreen.OutputPosition, position);
  const std::uint8_t expected[12] = {'a', 0x11, 'b', 0x11, 'c', 0x11,
                                     'd', 0x22, 'e', 0x22, 'f', 0x22};
  EXPECT_EQ(std::memcmp(buffer_bytes, expected, 12), 0);

  FillRect(1, 1, 5, 10, 0x07, ' ');
  RestoreRect(3, 5, 2, 3, {0, 0x2000});
  EXPECT_EQ(RowText(3, 4, 5), " abc ");
  EXPECT_EQ(RowText(4, 4, 5), " def ");
  EXPECT_EQ(CellAttr(4, 7), 0x22);
}

TEST_F(ScreenSurfaceTest, SetWritePageMovesTheBufferOnlyToExistingPages) {
  ASSERT_EQ(Video.LastPage, 7);  // VGA
  SetWritePage(2);
  EXPECT_EQ(Video.WritePage, 2);
  EXPECT_EQ(CurrentScreen.Buffer.segment, 0xB800 + 2 * 0x100);  // 4096-byte pages
  WriteTextAt(1, 1, 0x1F, "P");
  EXPECT_EQ(CellChar(1, 1, 0xBA00), 'P');

  SetWritePage(8);
  EXPECT_EQ(Video.WritePage, 2);
  EXPECT_EQ(CurrentScreen.Buffer.segment, 0xBA00);

  ShowPage(2);
  EXPECT_EQ(platform::PeekByte(0x40, platform::kBiosActivePage), 2);
  ShowPage(9);
  EXPECT_EQ(platform::PeekByte(0x40, platform::kBiosActivePage), 2);
}

TEST_F(ScreenSurfaceTest, CursorPositionGoesThroughTheBiosOfTheWritePage) {
  SetCursorPos(12, 40);
  EXPECT_EQ(CursorRow(), 12);
  EXPECT_EQ(CursorColumn(), 40);
  EXPECT_EQ(platform::PeekWord(0x40, platform::kBiosCursorPositions), 0x0B27);

  SetWritePage(1);
  SetCursorPos(2, 3);
  EXPECT_EQ(platform::PeekWord(0x40, platform::kBiosCursorPositions + 2), 0x0102);
  EXPECT_EQ(CursorRow(), 2);
  SetWritePage(0);
  EXPECT_EQ(CursorRow(), 12);
}

TEST_F(ScreenSurfaceTest, SetCursorModeTakesOnlyTheVisibilityBits) {
  struct Case {
    std::uint16_t shape, mode, expected;
  };
  const Case cases[] = {
      {0x0607, 0x2000, 0x2607},
      {0x2607, 0x0000, 0x0607},
      {0x0B0C, 0x2000, 0x2B0C},
      {0x2607, 0x1FFF, 0x0607},  // bits outside 13-14 are ignored
  };
  for (const Case& c : cases) {
    SetCursorShape(c.shape);
    ASSERT_EQ(GetCursorShape(), c.shape);
    SetCursorMode(c.mode);
    EXPECT_EQ(GetCursorShape(), c.expected) << std::hex << c.shape << " " << c.mode;
  }
}

// Retrace-timed stores, counted at the status port and the interrupt flag.
class SnowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MachineConfig config;
    config.adapter = platform::VideoAdapter::Cga;
    StartVideo(config);
    ASSERT_TRUE(CurrentScreen.SnowCheck);
  }
  void Pattern(std::vector<std::uint8_t> pattern) {
    platform::pc_state.bios.retrace_pattern = std::move(pattern);
    platform::pc_state.bios.retrace_index = 0;
    platform::pc_state.bios.status_port_reads = 0;
    platform::pc_state.bios.interrupts_disabled_count = 0;
  }
  std::uint64_t Reads() const { return platform::pc_state.bios.status_port_reads; }
  std::uint64_t Disables() const { return platform::pc_state.bios.interrupts_disabled_count; }
};

TEST_F(SnowTest, InTheVerticalRetraceTextGoesCellByCellUntil144RemainThenAtOnce) {
  Pattern({0x09});  // vertical retrace on every read
  WriteTextAt(1, 1, 0x1F, std::string(200, 'v'));
  EXPECT_EQ(Reads(), 57u);  // 56 single stores, then one read for the last 144
  EXPECT_EQ(Disables(), 57u);
  EXPECT_TRUE(platform::pc_state.bios.interrupts_enabled);
  EXPECT_EQ(CellChar(3, 40), 'v');  // cell 200
  EXPECT_EQ(CellAttr(3, 40), 0x1F);
  EXPECT_EQ(CellChar(3, 41), ' ');
  EXPECT_EQ(CurrentScreen.OutputPosition, 400);

  Pattern({0x09});
  WriteTextAt(5, 1, 0x801F, std::string(200, 'c'));  // characters only: 128 at once
  EXPECT_EQ(Reads(), 73u);
  EXPECT_EQ(CellChar(7, 40), 'c');
}

TEST_F(SnowTest, OutsideTheVerticalRetraceEachCellWaitsForAHorizontalRetrace) {
  Pattern({0x00, 0x01});  // display time, then a retrace
  WriteTextAt(1, 1, 0x1F, "abcd");
  EXPECT_EQ(Reads(), 8u);
  EXPECT_EQ(Disables(), 4u);

  // Already in a horizontal retrace: wait for its end and the next one's start.
  Pattern({0x01, 0x00, 0x01});
  WriteTextAt(2, 1, 0x1F, "ab");
  EXPECT_EQ(Reads(), 6u);
  EXPECT_EQ(RowText(2, 1, 3), "ab ");

  // A vertical retrace found while waiting stores at once.
  Pattern({0x01, 0x09});
  WriteTextAt(3, 1, 0x1F, std::string(150, 'w'));
  EXPECT_EQ(Reads(), 2u * 6 + 2);  // six single cells, then the last 144 in one go
  EXPECT_EQ(CellChar(4, 70), 'w');
}

TEST_F(SnowTest, FillsStoreTheRestOfARowInTheVerticalRetrace) {
  Pattern({0x09});
  FillRect(1, 1, 3, 10, 0x1F, '#');
  EXPECT_EQ(Reads(), 3u);
  Pattern({0x09});
  FillRect(5, 1, 3, 10, 0x801F, '#');  // characters only: a cell per read
  EXPECT_EQ(Reads(), 30u);
  EXPECT_EQ(RowText(7, 1, 11), "########## ");
}

TEST_F(SnowTest, SavedRectanglesMoveEveryCellOnItsOwn) {
  Pattern({0x09});
  WriteTextAt(1, 1, 0x1F, "abc");
  Pattern({0x09});
  SaveRect(1, 1, 2, 3, {0, 0x2000});
  EXPECT_EQ(Reads(), 6u);
  RestoreRect(10, 1, 2, 3, {0, 0x2000});
  EXPECT_EQ(Reads(), 12u);
  EXPECT_EQ(RowText(10, 1, 3), "abc");
}

}  // namespace
}  // namespace toolkit
