// Frames, shadows and the opening animation, read back from video memory.
#include "toolkit/frames.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/pc/clock.h"
#include "tests/support/screen_dump.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/screen_surface.h"
#include "toolkit/window_stack.h"

namespace toolkit {
namespace {

using testing_support::CellAttr;
using testing_support::CellChar;
using testing_support::ScreenText;

class FramesTest : public ::testing::Test {
 protected:
  void SetUp() override { toolkit_testing::StartVideo(); }
};

TEST_F(FramesTest, DoubleLineFrameOnTheWholeScreen) {
  DrawFrame(1, 1, 25, 80, true, {3, 0x1E, 0x1F});
  EXPECT_EQ(CellChar(1, 1), 0xC9);
  EXPECT_EQ(CellChar(1, 80), 0xBB);
  EXPECT_EQ(CellChar(25, 1), 0xC8);
  EXPECT_EQ(CellChar(25, 80), 0xBC);
  for (int column = 2; column <= 79; ++column) {
    EXPECT_EQ(CellChar(1, column), 0xCD) << column;
    EXPECT_EQ(CellChar(25, column), 0xCD) << column;
  }
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(CellChar(row, 1), 0xBA) << row;
    EXPECT_EQ(CellChar(row, 80), 0xBA) << row;
    EXPECT_EQ(CellAttr(row, 80), 0x1E);
  }
  EXPECT_EQ(CellAttr(1, 1), 0x1E);
  EXPECT_EQ(CellAttr(25, 80), 0x1E);
  EXPECT_EQ(CellAttr(2, 2), 0x1F);
  EXPECT_EQ(CellAttr(24, 79), 0x1F);
}

TEST_F(FramesTest, EachEdgeTakesItsOwnCharacter) {
  // Half blocks facing inwards: top, bottom, left and right edges all differ.
  DrawFrame(2, 2, 4, 5, true, {8, 0x1E, 0x1F});
  EXPECT_EQ(ScreenText({2, 2, 4, 5}),
            "▐▀▀▀▌\n"
            "▐   ▌\n"
            "▐   ▌\n"
            "▐▄▄▄▌\n");
}

TEST_F(FramesTest, ClearBlanksTheInteriorOrTheWholeRectangleWithoutAFrame) {
  FillRect(1, 1, 6, 10, 0x07, 'x');
  DrawFrame(1, 1, 4, 6, false, {2, 0x1E, 0x1F});
  DrawFrame(1, 7, 3, 4, true, {0, 0x1E, 0x2F});
  DrawFrame(5, 1, 2, 4, true, {2, 0x1E, 0x2F});  // nothing inside a 2-row frame
  EXPECT_EQ(ScreenText({1, 1, 6, 10}),
            "┌────┐    \n"
            "│xxxx│    \n"
            "│xxxx│    \n"
            "└────┘xxxx\n"
            "┌──┐xxxxxx\n"
            "└──┘xxxxxx\n");
  EXPECT_EQ(CellAttr(2, 7), 0x2F);
  EXPECT_EQ(CellAttr(2, 2), 0x07);
}

TEST_F(FramesTest, ShadowsFallRightOrLeftAndBelow) {
  const std::map<std::uint8_t, char> legend = {{0x07, '.'}, {0x00, '#'}};
  DrawShadow(5, 10, 9, 49, 5, 40, ShadowSide::Right);
  EXPECT_EQ(testing_support::ScreenAttrLetters({4, 8, 8, 46}, legend),
            "..............................................\n"
            "..............................................\n"
            "..........................................##..\n"
            "..........................................##..\n"
            "..........................................##..\n"
            "..........................................##..\n"
            "....########################################..\n"
            "..............................................\n");
  EXPECT_EQ(CellChar(6, 50), ShadowChar);

  FillRect(1, 1, 25, 80, 0x07, ' ');
  DrawShadow(5, 10, 9, 49, 5, 40, ShadowSide::Left);
  EXPECT_EQ(testing_support::ScreenAttrLetters({4, 6, 8, 46}, legend),
            "..............................................\n"
            "..............................................\n"
            "..##..........................................\n"
            "..##..........................................\n"
            "..##..........................................\n"
            "..##..........................................\n"
            "..########################################....\n"
            "..............................................\n");
}

// Records, at every delay, the box the animation has drawn so far.
class BoxRecordingClock : public platform::FixedClock {
 public:
  struct Box {
    int top, left, height, width;
    friend bool operator==(const Box&, const Box&) = default;
  };
  void Sleep(std::uint32_t delay_ms) override {
    delays.push_back(delay_ms);
    if (auto box = FindBox())
      boxes.push_back(*box);
    FixedClock::Sleep(delay_ms);
  }
  // The one double-line box on the screen (each step covers the one before).
  static std::optional<Box> FindBox() {
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (CellChar(row, column) != 0xC9)
          continue;
        int right = column + 1;
        while (CellChar(row, right) != 0xBB)
          ++right;
        int bottom = row + 1;
        while (CellChar(bottom, column) != 0xC8)
          ++bottom;
        return Box{row, column, bottom - row + 1, right - column + 1};
      }
    }
    return std::nullopt;
  }
  std::vector<std::uint32_t> delays;
  std::vector<Box> boxes;
};

TEST(Explode, A5By40WindowGrowsInFiveStepsWithADelayBeforeEach) {
  toolkit_testing::StartWindows();
  auto clock = std::make_unique<BoxRecordingClock>();
  BoxRecordingClock& recorder = *clock;
  platform::pc_state.clock = std::move(clock);

  SetWindowStyle(StyleExplode);
  OpenWindow(5, 10, 5, 40, 0x3F, 0x3E, 3, 26);
  recorder.boxes.push_back(*BoxRecordingClock::FindBox());

  using Box = BoxRecordingClock::Box;
  // The first delay comes before anything is drawn; each later one shows the step before.
  const std::vector<Box> steps = {
      {5, 25, 2, 8}, {5, 21, 4, 16}, {5, 17, 5, 24}, {5, 13, 5, 32}, {5, 10, 5, 40}};
  EXPECT_EQ(recorder.boxes, steps);
  EXPECT_EQ(recorder.delays, (std::vector<std::uint32_t>(5, 18)));  // processor class 3
}

TEST(Explode, DelayIs12OnOlderProcessorsAndNoneWhileCheckingSnow) {
  platform::MachineConfig config;
  for (std::uint8_t processor_class : {0, 1, 2, 3}) {
    config.processor_class = processor_class;
    toolkit_testing::StartWindows(config);
    EXPECT_EQ(ExplodeDelay, processor_class >= 2 ? 18 : 12) << int(processor_class);
  }
  config.processor_class = 1;
  toolkit_testing::StartWindows(config);
  auto clock = std::make_unique<BoxRecordingClock>();
  BoxRecordingClock& recorder = *clock;
  platform::pc_state.clock = std::move(clock);
  Explode(5, 10, 5, 40, {3, 0x3E, 0x3F});
  EXPECT_EQ(recorder.delays, (std::vector<std::uint32_t>(5, 12)));

  config = {};
  config.adapter = platform::VideoAdapter::Cga;
  toolkit_testing::StartWindows(config);
  ASSERT_TRUE(CurrentScreen.SnowCheck);
  clock = std::make_unique<BoxRecordingClock>();
  BoxRecordingClock& quiet = *clock;
  platform::pc_state.clock = std::move(clock);
  Explode(5, 10, 5, 40, {3, 0x3E, 0x3F});
  EXPECT_TRUE(quiet.delays.empty());
  EXPECT_EQ(BoxRecordingClock::FindBox(), (BoxRecordingClock::Box{5, 10, 5, 40}));
}

TEST(Explode, ABoxAtTheLeftEdgeNeverStepsPastIt) {
  toolkit_testing::StartWindows();
  FillRect(1, 1, 25, 80, 0x07, 'x');
  // Its first step would reach column 3 - 4: the box must stay at column 1.
  SetWindowStyle(StyleExplode);
  OpenWindow(1, 1, 2, 6, 0x3F, 0x3E, 3, 26);
  EXPECT_EQ(ScreenText({1, 1, 3, 80}), "╔════╗" + std::string(74, 'x') + "\n" + "╚════╝" +
                                           std::string(74, 'x') + "\n" + std::string(80, 'x') +
                                           "\n");
  EXPECT_EQ(ScreenText({25, 1, 1, 80}), std::string(80, 'x') + "\n");
}

TEST(Explode, ClearsTheInteriorEvenWithNoClear) {
  toolkit_testing::StartWindows();
  FillRect(1, 1, 25, 80, 0x07, 'x');
  SetWindowStyle(StyleExplode | StyleNoClear);
  OpenWindow(3, 3, 4, 10, 0x3F, 0x3E, 3, 26);
  EXPECT_EQ(ScreenText({3, 3, 4, 10}),
            "╔════════╗\n"
            "║        ║\n"
            "║        ║\n"
            "╚════════╝\n");

  // Without the animation the interior is kept.
  SetWindowStyle(StyleNoClear);
  OpenWindow(10, 3, 4, 10, 0x3F, 0x3E, 3, 26);
  EXPECT_EQ(ScreenText({10, 3, 4, 10}),
            "╔════════╗\n"
            "║xxxxxxxx║\n"
            "║xxxxxxxx║\n"
            "╚════════╝\n");
}

}  // namespace
}  // namespace toolkit
