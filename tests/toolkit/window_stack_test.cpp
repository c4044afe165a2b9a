// The window stack: geometry, saved areas, the limits and failures, what a
// window below gets back, and that closing restores the screen exactly.
#include "toolkit/window_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/pc/console.h"
#include "platform/pc/heap.h"
#include "tests/support/screen_dump.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/failure_report.h"
#include "toolkit/screen_surface.h"
#include "toolkit/window_output.h"

namespace toolkit {
namespace {

using testing_support::CellAttr;
using testing_support::CellChar;
using testing_support::RowText;
using toolkit_testing::recorded_failures;
using toolkit_testing::ScreenBytes;
using toolkit_testing::StartWindows;

const WindowRecord& Active() {
  return WorkingPage.CurrentWindow;
}

class WindowStackTest : public ::testing::Test {
 protected:
  void SetUp() override { StartWindows(); }
};

TEST_F(WindowStackTest, InitWindowsMakesTheBlankScreenThePermanentBaseWindow) {
  const WindowRecord& base = WorkingPage.WindowTable[0];
  EXPECT_EQ(base.Flags, KindScreen | StylePermanent);
  EXPECT_EQ(base.Height, 25);
  EXPECT_EQ(base.Width, 80);
  EXPECT_EQ(base.InnerRight, 80);
  EXPECT_EQ(base.InnerBottom, 25);
  EXPECT_EQ(WorkingPage.TopWindow, 0);
  EXPECT_EQ(WorkingPage.HiddenFloor, 26);
  EXPECT_EQ(CellChar(25, 80), ' ');
  EXPECT_EQ(CellAttr(25, 80), 0x1F);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(platform::TextAttribute(), 0x1F);
  // Two page-state blocks (the VGA has more than one page) and the view table.
  EXPECT_EQ(WindowBlocks.ManagedPages, 2);
  EXPECT_TRUE(WindowBlocks.ViewTableTaken);
  EXPECT_EQ(platform::MemAvail(),
            static_cast<std::int32_t>(platform::kDefaultHeapBytes) - 2 * 1472 - 208);
}

TEST_F(WindowStackTest, TopOrLeftZeroCentresTheWindow) {
  OpenWindow(0, 0, 5, 42, 0x1F, 0x1E, 3, 26);
  EXPECT_EQ(Active().Top, 11);
  EXPECT_EQ(Active().Left, 20);
  EXPECT_EQ(Active().Bottom, 15);
  EXPECT_EQ(Active().Right, 61);
  EXPECT_EQ(CellChar(11, 20), 0xC9);
  EXPECT_EQ(CellChar(15, 61), 0xBC);
}

TEST_F(WindowStackTest, AFramedWindowsInteriorIsInsideTheFrameAndAFramelessOneIsAllOfIt) {
  OpenWindow(3, 4, 10, 20, 0x1F, 0x1E, 3, 26);
  EXPECT_EQ(Active().InnerTop, 4);
  EXPECT_EQ(Active().InnerLeft, 5);
  EXPECT_EQ(Active().InnerHeight, 8);
  EXPECT_EQ(Active().InnerWidth, 18);
  EXPECT_EQ(Active().InnerBottom, 11);
  EXPECT_EQ(Active().InnerRight, 22);
  OpenWindow(3, 4, 10, 20, 0x1F, 0x1E, 0, 26);
  EXPECT_EQ(Active().InnerTop, 3);
  EXPECT_EQ(Active().InnerLeft, 4);
  EXPECT_EQ(Active().InnerHeight, 10);
  EXPECT_EQ(Active().InnerWidth, 20);
  EXPECT_EQ(Active().InnerBottom, 12);
  EXPECT_EQ(Active().InnerRight, 23);
}

TEST_F(WindowStackTest, AShadowedWindowSavesItsShadowCellsInOneExactBlock) {
  const std::int32_t free_before = platform::MemAvail();
  SetWindowStyle(StyleShadowRight);
  OpenWindow(5, 10, 5, 40, 0x3F, 0x3E, 3, 26);
  EXPECT_EQ(Active().SaveLeft, 10);
  EXPECT_EQ(Active().SaveWidth, 42);
  EXPECT_EQ(Active().SaveHeight, 6);
  EXPECT_EQ(Active().SaveSize, 504);
  EXPECT_EQ(platform::MemAvail(), free_before - 504);
  EXPECT_EQ(CellAttr(6, 50), 0x00);
  EXPECT_EQ(CellAttr(10, 12), 0x00);
  EXPECT_EQ(CellAttr(10, 11), 0x1F);

  CloseWindow();
  EXPECT_EQ(platform::MemAvail(), free_before);
  EXPECT_EQ(CellAttr(6, 50), 0x1F);
  EXPECT_EQ(CellAttr(10, 51), 0x1F);
}

TEST_F(WindowStackTest, ALeftShadowSavesFromTwoColumnsLeftOfTheWindow) {
  SetWindowStyle(StyleShadowLeft | StyleShadowRight);  // both: the shadow goes right
  EXPECT_EQ(WorkingPage.NextWindowStyle, StyleShadowRight);
  SetWindowStyle(StyleShadowLeft);
  OpenWindow(5, 10, 5, 40, 0x3F, 0x3E, 3, 26);
  EXPECT_EQ(Active().SaveLeft, 8);
  EXPECT_EQ(Active().SaveWidth, 42);
  EXPECT_EQ(Active().SaveHeight, 6);
  EXPECT_EQ(CellAttr(6, 8), 0x00);
  EXPECT_EQ(CellAttr(10, 47), 0x00);
  EXPECT_EQ(CellAttr(10, 48), 0x1F);
}

TEST_F(WindowStackTest, TwentyFiveWindowsFitAboveTheBaseAndTheTwentySixthOpensNothing) {
  for (int i = 1; i <= 25; ++i)
    OpenWindow(static_cast<std::uint8_t>(i), 1, 1, 10, 0x1F, 0x1E, 0, 26);
  EXPECT_TRUE(recorded_failures.empty());
  EXPECT_EQ(WorkingPage.TopWindow, 25);
  const auto screen = ScreenBytes();
  const std::int32_t free_bytes = platform::MemAvail();

  OpenWindow(1, 40, 5, 10, 0x4F, 0x4F, 3, 26);
  EXPECT_EQ(recorded_failures, (std::vector<WindowError>{WindowError::TooManyWindows}));
  EXPECT_EQ(WorkingPage.TopWindow, 25);
  EXPECT_EQ(WorkingPage.ActiveWindow, 25);
  EXPECT_EQ(ScreenBytes(), screen);
  EXPECT_EQ(platform::MemAvail(), free_bytes);
}

TEST_F(WindowStackTest, ClosingTheBaseWindowFailsAndKeepsItActive) {
  GotoWindowXY(4, 7);
  CloseWindow();
  EXPECT_EQ(recorded_failures, (std::vector<WindowError>{WindowError::NoWindowToRemove}));
  EXPECT_EQ(WorkingPage.TopWindow, 0);
  EXPECT_EQ(Active().Flags, KindScreen | StylePermanent);
  EXPECT_EQ(CursorRow(), 4);
  EXPECT_EQ(CursorColumn(), 7);
}

TEST(WindowStackHeap, AWindowWhoseSavedAreaDoesNotFitOpensNothing) {
  platform::MachineConfig config;
  config.heap_bytes = 2 * 1472 + 208 + 3000;  // page states, view table, 3000 spare
  StartWindows(config);
  ASSERT_TRUE(recorded_failures.empty());
  ASSERT_EQ(platform::MaxAvail(), 3000);
  const auto screen = ScreenBytes();

  OpenWindow(1, 1, 25, 80, 0x1F, 0x1F, 3, 26);  // 4000 bytes
  EXPECT_EQ(recorded_failures, (std::vector<WindowError>{WindowError::NotEnoughHeap}));
  EXPECT_EQ(WorkingPage.TopWindow, 0);
  EXPECT_EQ(ScreenBytes(), screen);
  EXPECT_EQ(platform::MaxAvail(), 3000);

  recorded_failures.clear();
  OpenWindow(1, 1, 15, 50, 0x1F, 0x1F, 3, 26);  // exactly 1500 x 2 bytes
  EXPECT_TRUE(recorded_failures.empty());
  EXPECT_EQ(WorkingPage.TopWindow, 1);
}

TEST(WindowStackHeap, InitWindowsLeavesBlocksThatDoNotFitUntaken) {
  platform::MachineConfig config;
  config.heap_bytes = 1000;  // neither page-state block fits; the view table does
  StartWindows(config);
  EXPECT_EQ(recorded_failures, (std::vector<WindowError>{WindowError::NotEnoughHeap}));
  EXPECT_EQ(WindowBlocks.ManagedPages, 0);
  EXPECT_TRUE(WindowBlocks.ViewTableTaken);
  EXPECT_EQ(platform::MemAvail(), 1000 - 208);
  EXPECT_EQ(CellAttr(12, 40), 0x1F);  // the screen is still cleared and usable
}

TEST_F(WindowStackTest, APermanentWindowAboveAnOrdinaryOneIsReportedAndOpenedAllTheSame) {
  SetWindowStyle(StylePermanent);
  OpenWindow(2, 2, 5, 20, 0x1F, 0x1E, 3, 26);
  EXPECT_TRUE(recorded_failures.empty());
  EXPECT_EQ(WorkingPage.PermanentCount, 1);
  SetWindowStyle(0);
  OpenWindow(3, 3, 5, 20, 0x1F, 0x1E, 3, 26);
  SetWindowStyle(StylePermanent);
  OpenWindow(4, 4, 5, 20, 0x1F, 0x1E, 3, 26);
  EXPECT_EQ(recorded_failures, (std::vector<WindowError>{WindowError::PermOutOfOrder}));
  EXPECT_EQ(WorkingPage.TopWindow, 3);
  EXPECT_EQ(CellChar(4, 4), 0xC9);
}

TEST_F(WindowStackTest, ClosingAPermanentWindowRestoresNothing) {
  SetWindowStyle(StylePermanent);
  OpenWindow(2, 2, 5, 20, 0x2F, 0x2E, 3, 26);
  SetWindowStyle(0);
  CloseWindow();
  EXPECT_TRUE(recorded_failures.empty());
  EXPECT_EQ(WorkingPage.PermanentCount, 0);
  EXPECT_EQ(WorkingPage.TopWindow, 0);
  EXPECT_EQ(CellChar(2, 2), 0xC9);  // its cells stay
  EXPECT_EQ(WindowTextAttr, 0x1F);
}

TEST_F(WindowStackTest, AnInnerWindowStandsInTheActiveInteriorAndLeavesItsCellsWhenClosed) {
  OpenWindow(5, 10, 12, 40, 0x1F, 0x1E, 3, 26);  // interior rows 6-15, columns 11-48
  GotoWindowXY(2, 3);
  const std::int32_t free_bytes = platform::MemAvail();

  SetWindowStyle(StyleInner);
  OpenWindow(0, 0, 4, 10, 0x70, 0x70, 2, 26);  // centred in the 10 x 38 interior
  EXPECT_EQ(Active().Top, 9);
  EXPECT_EQ(Active().Left, 25);
  EXPECT_EQ(CellChar(9, 25), 0xDA);
  EXPECT_EQ(WorkingPage.TopWindow, 1);          // takes no slot
  EXPECT_EQ(platform::MemAvail(), free_bytes);  // and saves nothing
  WriteAt(1, 1, "in");
  EXPECT_EQ(RowText(10, 26, 2), "in");

  OpenWindow(2, 3, 3, 5, 0x70, 0x70, 0, 26);  // an inner window counts from the interior too
  EXPECT_EQ(Active().Top, 11);
  EXPECT_EQ(Active().Left, 28);
  SetWindowStyle(0);

  CloseWindow();
  EXPECT_TRUE(recorded_failures.empty());
  EXPECT_EQ(WorkingPage.TopWindow, 1);
  EXPECT_EQ(Active().Top, 5);
  EXPECT_EQ(WindowTextAttr, 0x1F);
  EXPECT_EQ(CursorRow(), 7);
  EXPECT_EQ(CursorColumn(), 13);
  EXPECT_EQ(CellChar(9, 25), 0xDA);  // the inner window's cells stay
  EXPECT_EQ(RowText(10, 26, 2), "in");

  CloseWindow();  // the window it stood in closes with it
  EXPECT_EQ(WorkingPage.TopWindow, 0);
  EXPECT_EQ(CellChar(9, 25), ' ');
}

TEST_F(WindowStackTest, AWindowBelowGetsBackItsTextAttributeOutputAndCursor) {
  OpenWindow(2, 2, 20, 60, 0x1F, 0x1E, 3, 26);
  WindowTextAttr = 0x71;
  GotoWindowXY(3, 5);
  WriteAt(7, 2, "abc");
  const std::uint16_t output = CurrentScreen.OutputPosition;

  SetWindowStyle(StyleShadowRight | StyleExplode | StyleNoCursor);
  OpenWindow(5, 10, 5, 40, 0x3F, 0x3E, 3, 26);
  EXPECT_EQ(WindowTextAttr, 0x3F);
  EXPECT_EQ(platform::TextAttribute(), 0x3F);
  EXPECT_EQ(GetCursorShape(), 0x2607);  // hidden while the box is active
  EXPECT_EQ(CursorRow(), 6);            // on the box's first interior cell
  EXPECT_EQ(CursorColumn(), 11);
  CloseWindow();
  SetWindowStyle(0);

  EXPECT_EQ(WindowTextAttr, 0x71);
  EXPECT_EQ(WindowFrameAttr, 0x1E);
  EXPECT_EQ(platform::TextAttribute(), 0x71);
  EXPECT_EQ(CurrentScreen.OutputPosition, output);
  EXPECT_EQ(GetCursorShape(), 0x0607);
  EXPECT_EQ(CursorRow(), 3 + 2);
  EXPECT_EQ(CursorColumn(), 5 + 2);
  const auto& console = platform::pc_state.bios;
  EXPECT_EQ(console.window_left, 3);
  EXPECT_EQ(console.window_top, 3);
  EXPECT_EQ(console.window_right, 60);
  EXPECT_EQ(console.window_bottom, 20);
}

TEST_F(WindowStackTest, AWindowBelowKeepsTheCursorShapeItHadWhenCovered) {
  OpenWindow(1, 1, 25, 80, 0x1F, 0x1E, 3, 26);
  SetCursorMode(0x2000);  // the options screen hides its cursor
  OpenWindow(10, 10, 5, 40, 0x4F, 0x4F, 3, 26);
  EXPECT_EQ(GetCursorShape(), 0x0607);  // a new window starts with the default shape
  CloseWindow();
  EXPECT_EQ(GetCursorShape(), 0x2607);
}

// Paints every cell with a different character and attribute.
void PaintScreen(std::mt19937& random) {
  std::uint8_t* cells = platform::HostPointer({0, 0xB800}, 4000);
  for (int i = 0; i < 4000; ++i)
    cells[i] = static_cast<std::uint8_t>(random());
}

// Where two screens first differ, as "row R column C", or empty.
std::string FirstDifference(const std::vector<std::uint8_t>& a,
                            const std::vector<std::uint8_t>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) {
      return "row " + std::to_string(i / 160 + 1) + " column " + std::to_string(i % 160 / 2 + 1);
    }
  }
  return "";
}

struct OpenedWindow {
  std::uint8_t top, left, height, width, frame_style;
  std::uint16_t style;
};

OpenedWindow RandomWindow(std::mt19937& random) {
  const std::uint16_t styles[] = {0,
                                  StyleShadowRight,
                                  StyleShadowLeft,
                                  StyleExplode,
                                  StyleShadowRight | StyleExplode | StyleNoCursor,
                                  StyleShadowLeft | StyleNoClear,
                                  StyleNoClear};
  OpenedWindow w{};
  w.style = styles[random() % std::size(styles)];
  w.frame_style = static_cast<std::uint8_t>(random() % 15);
  // Leave room for a shadow: two columns at either side, a row below.
  w.height = static_cast<std::uint8_t>(2 + random() % 23);
  w.width = static_cast<std::uint8_t>(2 + random() % 75);
  w.top = static_cast<std::uint8_t>(1 + random() % (25 - w.height));
  w.left = static_cast<std::uint8_t>(3 + random() % (77 - w.width));
  return w;
}

void CheckClosingRestoresEverything(const platform::MachineConfig& config, int rounds) {
  StartWindows(config);
  std::mt19937 random(1990);
  for (int round = 0; round < rounds; ++round) {
    PaintScreen(random);
    const std::int32_t free_bytes = platform::MemAvail();
    std::vector<std::vector<std::uint8_t>> before;
    std::vector<OpenedWindow> opened;
    const int depth = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < depth; ++i) {
      before.push_back(ScreenBytes());
      opened.push_back(RandomWindow(random));
      const OpenedWindow& w = opened.back();
      SetWindowStyle(w.style);
      OpenWindow(w.top, w.left, w.height, w.width, 0x1F, 0x1E, w.frame_style, 26);
      // Callers keep texts inside the interior; nothing is clipped for them.
      const std::string_view text = "text inside";
      WriteAt(1, 1, text.substr(0, std::min<std::size_t>(text.size(), Active().InnerWidth)));
    }
    for (int i = depth - 1; i >= 0; --i) {
      CloseWindow();
      const OpenedWindow& w = opened[i];
      ASSERT_EQ(FirstDifference(ScreenBytes(), before[i]), "")
          << "round " << round << ", window " << i << ": " << int(w.top) << "," << int(w.left)
          << " " << int(w.height) << "x" << int(w.width) << " style " << w.style;
    }
    EXPECT_EQ(platform::MemAvail(), free_bytes);
    EXPECT_EQ(WorkingPage.TopWindow, 0);
  }
  SetWindowStyle(0);
  EXPECT_TRUE(recorded_failures.empty());
}

TEST(WindowStackRestore, ClosingAnyWindowLeavesTheScreenAsItWasBeforeItOpened) {
  CheckClosingRestoresEverything({}, 200);
}

TEST(WindowStackRestore, ClosingRestoresWithSnowCheckingToo) {
  platform::MachineConfig config;
  config.adapter = platform::VideoAdapter::Cga;
  CheckClosingRestoresEverything(config, 20);
}

}  // namespace
}  // namespace toolkit
