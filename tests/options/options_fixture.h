/*
 * Shared set-up for the options tests: a fresh machine whose drive C is a
 * small temporary tree (SUB, SUB\DEEP) and drive D another folder, the video
 * and window layers started, and readers for screen cells (screen rows and
 * columns from 1) and the speaker.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "platform/machine/machine.h"
#include "platform/pc/memory.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/video_detection.h"
#include "toolkit/window_stack.h"

namespace options_testing {

// A display back-end that counts bells and can look at every refresh.
class TestDisplay : public platform::DisplayBackend {
 public:
  explicit TestDisplay(int& bells) : bells_(bells) {}
  void Bell() override { ++bells_; }
  void Refresh() override {
    if (on_refresh)
      on_refresh();
  }
  std::function<void()> on_refresh;

 private:
  int& bells_;
};

// A clock on which 30 ms pass between any two looks, so every screen write
// refreshes the display.
class RushingClock : public platform::ClockBackend {
 public:
  std::time_t Now() override { return 0; }
  std::uint64_t MonotonicMs() override { return ms_ += 1000; }
  void Sleep(std::uint32_t) override {}

 private:
  std::uint64_t ms_ = 0;
};

class OptionsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Dir("c/SUB/DEEP");
    tree_.Dir("d");
    platform::MachineConfig config;
    config.display = platform::DisplayKind::None;
    config.start_directory = tree_.Path("c");
    config.drives = {{'C', tree_.Path("c")}, {'D', tree_.Path("d")}};
    testing_support::FreshMachine(config);
    auto display = std::make_unique<TestDisplay>(bells_);
    display_ = display.get();
    platform::pc_state.display = std::move(display);
    toolkit::ResetToolkit();
    toolkit::InitVideo();
    toolkit::InitWindows(0x1F, true);
  }

  // Character and attribute of the screen cell at (row, column).
  static std::uint8_t Char(int row, int column) {
    return platform::PeekByte(0xB800,
                              static_cast<std::uint16_t>(((row - 1) * 80 + column - 1) * 2));
  }
  static std::uint8_t Attr(int row, int column) {
    return platform::PeekByte(0xB800,
                              static_cast<std::uint16_t>(((row - 1) * 80 + column - 1) * 2 + 1));
  }
  // The characters of length cells from (row, column).
  static std::string Text(int row, int column, int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
      text += static_cast<char>(Char(row, column + i));
    return text;
  }
  // True when every cell of length cells from (row, column) has attr.
  static bool AllAttr(int row, int column, int length, std::uint8_t attr) {
    for (int i = 0; i < length; ++i) {
      if (Attr(row, column + i) != attr)
        return false;
    }
    return true;
  }
  // The BIOS cursor of page 0 (screen row and column from 1) and whether it is hidden.
  static int CursorScreenRow() { return platform::PeekByte(0x40, 0x51) + 1; }
  static int CursorScreenColumn() { return platform::PeekByte(0x40, 0x50) + 1; }
  static bool CursorHidden() { return (platform::PeekWord(0x40, 0x60) & 0x2000) != 0; }

  int Beeps() const { return bells_; }

  testing_support::HostTree tree_;
  int bells_ = 0;
  TestDisplay* display_ = nullptr;
};

}  // namespace options_testing
