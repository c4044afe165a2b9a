/*
 * The run-time console: text modes, the console window and ClearScreen on the
 * active page, the switches, Delay and Sound with their keyboard polling.
 */
#include "platform/pc/console.h"

#include <gtest/gtest.h>

#include "platform/machine/machine.h"
#include "platform/pc/clock.h"
#include "platform/pc/key_script.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video_bios.h"
#include "tests/support/test_machine.h"

namespace platform {
namespace {

using testing_support::Profile;

class CountingDisplay : public DisplayBackend {
 public:
  void Refresh() override { ++refreshes; }
  void Bell() override { ++bells; }
  int refreshes = 0;
  int bells = 0;
};

std::uint16_t Cell(std::uint16_t segment, int row, int column, int columns = 80,
                   std::uint16_t page_start = 0) {
  return PeekWord(segment,
                  static_cast<std::uint16_t>(page_start + ((row - 1) * columns + column - 1) * 2));
}

TEST(TextMode, CurrentModeAddsTheFontFlagForTallScreens) {
  const struct {
    VideoAdapter adapter;
    int rows;
    std::uint16_t mode;
  } cases[] = {{VideoAdapter::Mda, 25, 7},
               {VideoAdapter::Cga, 25, 3},
               {VideoAdapter::Ega, 43, 3 + kFont8x8},
               {VideoAdapter::Vga, 50, 3 + kFont8x8},
               {VideoAdapter::Mcga, 25, 3}};
  for (const auto& c : cases) {
    testing_support::FreshMachine(Profile(c.adapter, c.rows));
    EXPECT_EQ(CurrentTextMode(), c.mode) << static_cast<int>(c.adapter);
  }
}

TEST(TextMode, SetTextModeChangesTheScreenAndResetsTheWindow) {
  testing_support::FreshMachine(Profile(VideoAdapter::Vga));
  PokeWord(kColourVideoSegment, 0, 0x1F41);
  SetConsoleWindow(2, 2, 40, 10);
  SetTextMode(kTextModeColour80 + kFont8x8);
  EXPECT_EQ(BiosScreenRows(), 50);
  EXPECT_EQ(CurrentTextMode(), kTextModeColour80 + kFont8x8);
  EXPECT_EQ(PeekWord(kColourVideoSegment, 0), 0x0720) << "setting a mode clears the screen";
  EXPECT_EQ(pc_state.bios.window_bottom, 50);
  EXPECT_EQ(pc_state.bios.window_right, 80);

  SetTextMode(1);
  EXPECT_EQ(CurrentTextMode(), 1);
  EXPECT_EQ(pc_state.bios.window_right, 40);
  EXPECT_EQ(pc_state.bios.window_bottom, 25);
}

TEST(ConsoleWindow, ClearScreenBlanksTheWindowOnTheActivePageAndHomesTheCursor) {
  testing_support::FreshMachine(Profile(VideoAdapter::Cga));
  Registers regs;
  regs.ax = 0x0501;  // page 1 displayed
  Int10(regs);
  SetTextAttribute(0x1F);
  SetConsoleWindow(10, 5, 20, 7);
  ClearScreen();
  const std::uint16_t page1 = 0x1000;
  EXPECT_EQ(Cell(kColourVideoSegment, 5, 10, 80, page1), 0x1F20);
  EXPECT_EQ(Cell(kColourVideoSegment, 7, 20, 80, page1), 0x1F20);
  EXPECT_EQ(Cell(kColourVideoSegment, 4, 10, 80, page1), 0x0720);
  EXPECT_EQ(Cell(kColourVideoSegment, 5, 9, 80, page1), 0x0720);
  EXPECT_EQ(Cell(kColourVideoSegment, 5, 21, 80, page1), 0x0720);
  EXPECT_EQ(Cell(kColourVideoSegment, 8, 20, 80, page1), 0x0720);
  EXPECT_EQ(Cell(kColourVideoSegment, 5, 10), 0x0720) << "page 0 untouched";
  EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosCursorPositions + 2), 0x0409);
}

TEST(ConsoleWindow, WindowOutsideTheScreenIsIgnored) {
  testing_support::FreshMachine();
  SetConsoleWindow(5, 5, 60, 20);
  SetConsoleWindow(1, 1, 81, 25);
  SetConsoleWindow(10, 1, 9, 25);
  SetConsoleWindow(0, 1, 80, 25);
  EXPECT_EQ(pc_state.bios.window_left, 5);
  EXPECT_EQ(pc_state.bios.window_right, 60);
  EXPECT_EQ(pc_state.bios.window_bottom, 20);
}

TEST(ConsoleSwitches, AreKept) {
  testing_support::FreshMachine(Profile(VideoAdapter::Cga));
  SetCheckSnow(false);
  SetDirectVideo(false);
  EXPECT_FALSE(CheckSnow());
  EXPECT_FALSE(DirectVideo());
  SetCheckSnow(true);
  EXPECT_TRUE(CheckSnow());
}

TEST(DelayAndSound, RefreshWaitAndKeepTypedKeysInTheBuffer) {
  testing_support::FreshMachine();
  auto display = std::make_unique<CountingDisplay>();
  CountingDisplay& shown = *display;
  pc_state.display = std::move(display);
  pc_state.keys = std::make_unique<ScriptKeySource>(std::vector<PcKey>{{'k', 0}});
  auto* clock = static_cast<FixedClock*>(pc_state.clock.get());

  Delay(250);
  EXPECT_EQ(clock->SleptMs(), 250u);
  EXPECT_GE(shown.refreshes, 1);
  EXPECT_EQ(pc_state.keyboard.count, 1u);

  Sound(880);
  EXPECT_EQ(pc_state.bios.sound_hz, 880u);
  EXPECT_EQ(shown.bells, 1);
  NoSound();
  EXPECT_EQ(pc_state.bios.sound_hz, 0u);
  EXPECT_EQ(ReadKey(), 'k');
}

}  // namespace
}  // namespace platform
