// The failure report box: where it stands, what it says, and the halt.
#include "toolkit/failure_report.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/heap.h"
#include "platform/pc/program_end.h"
#include "tests/support/program_ending.h"
#include "tests/support/screen_dump.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/screen_surface.h"
#include "toolkit/string_helpers.h"
#include "toolkit/window_output.h"
#include "toolkit/window_stack.h"

namespace toolkit {
namespace {

using testing_support::CellAttr;
using testing_support::EndOf;
using testing_support::RowText;
using testing_support::ScreenText;

// The tests call Start themselves instead of having it run from SetUp, so that each can choose its
// machine, such as one with a small heap.
class FailureReportTest : public ::testing::Test {
 protected:
  void Start(const platform::MachineConfig& config = {}) {
    toolkit_testing::StartWindows(config);
    InitWindowErrors();
  }
};

// The design halts with status 0; a halted program has failed, so the
// status is 1 (the box is as designed).
TEST_F(FailureReportTest, NoWindowToRemoveShowsTheBoxAndHaltsWithStatus1) {
  Start();
  const platform::ProgramEnd end = EndOf([] { CloseWindow(); });
  EXPECT_EQ(end.exit_code, 1);
  EXPECT_TRUE(end.keep_last_screen);
  EXPECT_TRUE(end.report.empty());
  // The area is one cell larger than the box on each side: the box covers rows 11 to 15 and
  // columns 20 to 61, and the blank margin shows that nothing is drawn outside it.
  EXPECT_EQ(ScreenText({10, 19, 7, 44}),
            "                                            \n"
            " ╔════════════════════════════════════════╗ \n"
            " ║          No window to remove!          ║ \n"
            " ║                                        ║ \n"
            " ║            Program halted.             ║ \n"
            " ╚════════════════════════════════════════╝ \n"
            "                                            \n");
  // Two opposite corners of the frame, then two opposite corners of the interior, then the cell
  // just left of the box, which keeps the background attribute.
  EXPECT_EQ(CellAttr(11, 20), 0xF0);
  EXPECT_EQ(CellAttr(15, 61), 0xF0);
  EXPECT_EQ(CellAttr(12, 21), 0x70);
  EXPECT_EQ(CellAttr(14, 60), 0x70);
  EXPECT_EQ(CellAttr(11, 19), 0x1F);
}

TEST_F(FailureReportTest, TooManyWindowsIsReportedOverTheWindowsStillStanding) {
  Start();
  OpenWindow(1, 1, 25, 80, 0x1F, 0x1E, 3, 26);
  WriteAt(1, 1, "listing");
  // Together with the full-screen window these 24 one-row strips make 25 windows, so the one
  // opened inside EndOf is the 26th and must fail.
  for (int i = 2; i <= 25; ++i)
    OpenWindow(static_cast<std::uint8_t>(i), 70, 1, 5, 0x2F, 0x2F, 0, 26);
  const platform::ProgramEnd end = EndOf([] { OpenWindow(5, 5, 5, 10, 0x1F, 0x1E, 3, 26); });
  EXPECT_EQ(end.exit_code, 1);
  EXPECT_EQ(RowText(12, 31, 19), " Too many Windows! ");  // columns 32 to 48
  // The window's frame takes row 1 and column 1, so its own position (1, 1) is row 2, column 2 of
  // the screen.
  EXPECT_EQ(RowText(2, 2, 7), "listing");                 // nothing restored
  // The strip opened last, on row 25, is still there as well.
  EXPECT_EQ(CellAttr(25, 70), 0x2F);
  EXPECT_EQ(testing_support::CellChar(1, 1), 0xC9);
}

TEST_F(FailureReportTest, NotEnoughHeapShowsTheHeapFigures) {
  platform::MachineConfig config;
  // Comes to 4056 bytes, of which Start uses 3152 and leaves 904.
  config.heap_bytes = 2 * 1472 + 208 + 904;
  Start(config);
  // 904 bytes spare: a freed gap of 256 below a block of 8 leaves 896 free in all
  // and 640 in the largest block.
  const platform::FarAddress gap = platform::GetMem(256);
  // This block stays allocated, so the gap freed below it cannot join the rest of the free heap.
  // That makes the two figures differ: 904 - 256 - 8 = 640 in the largest block, and 640 + 256 =
  // 896 in all.
  platform::GetMem(8);
  platform::FreeMem(gap, 256);
  ASSERT_EQ(platform::MemAvail(), 896);
  ASSERT_EQ(platform::MaxAvail(), 640);
  // The 2000 cells of a full screen take 4000 bytes, far more than the 640 in the largest block.
  EndOf([] { OpenWindow(1, 1, 25, 80, 0x1F, 0x1E, 3, 26); });
  EXPECT_EQ(RowText(12, 21, 40), "         Not enough Heap space!         ");
  EXPECT_EQ(RowText(13, 21, 40), "            Mem=896/Max=640             ");
  EXPECT_EQ(RowText(14, 21, 40), "            Program halted.             ");
}

TEST_F(FailureReportTest, TheReportGivesBackTheStartupCursorAndShowsPage0) {
  Start();
  // The cursor, the write page and the shown page are all moved off their startup values first;
  // otherwise the checks below would pass even if the report reset nothing.
  SetCursorMode(0x2000);
  SetWritePage(1);
  ShowPage(1);
  EndOf([] { CloseWindow(); });
  EXPECT_EQ(GetCursorShape(), Video.StartupCursor);
  EXPECT_EQ(Video.WritePage, 0);
  EXPECT_EQ(platform::PeekByte(0x40, platform::kBiosActivePage), 0);
  // Without a segment RowText reads the page being shown, so this also proves that the box was
  // written to page 0.
  EXPECT_EQ(RowText(14, 33, 15), "Program halted.");
}

TEST_F(FailureReportTest, AHeapTooSmallForInitWindowsIsReportedOnTheScreen) {
  platform::MachineConfig config;
  config.heap_bytes = 1000;
  // The steps are taken one by one here, without Start, because InitWindows itself has to fail
  // inside EndOf. InitWindowErrors comes before it so that the failure is shown in the box.
  testing_support::FreshMachine(config);
  InitVideo();
  NormaliseCursor();
  InitWindowErrors();
  const platform::ProgramEnd end = EndOf([] { InitWindows(0x1F, true); });
  EXPECT_EQ(end.exit_code, 1);
  EXPECT_EQ(RowText(12, 21, 40), "         Not enough Heap space!         ");
  // Nothing has been allocated yet, so the free total and the largest block are both the full 1000
  // bytes.
  EXPECT_EQ(RowText(13, 21, 40), "           Mem=1000/Max=1000            ");
  EXPECT_EQ(CellAttr(11, 20), 0xF0);
}

TEST(WindowErrorMessage, EveryCodeHasItsText) {
  EXPECT_EQ(WindowErrorMessage(WindowError::TooManyVirtualWindows), "Too many Virtual Windows!");
  EXPECT_EQ(WindowErrorMessage(WindowError::PermOutOfOrder), "Perm window out of order!");
  EXPECT_EQ(WindowErrorMessage(WindowError::HiddenNotFound), "Hidden window not found!");
  EXPECT_EQ(WindowErrorMessage(WindowError::VirtualNotFound), "Virtual screen not found!");
  EXPECT_EQ(WindowErrorMessage(WindowError::PageNotAvailable), "Video page not available!");
  // A code outside the known ones gives an empty text.
  EXPECT_EQ(WindowErrorMessage(static_cast<WindowError>(9)), "");
}

}  // namespace
}  // namespace toolkit
