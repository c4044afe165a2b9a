/*
 * Shared start-up for the toolkit tests: a fresh virtual PC of a given
 * profile with the video layer detected, optionally the window stack
 * started, and a failure hook that records codes instead of halting.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/pc/memory.h"
#include "tests/support/screen_dump.h"
#include "tests/support/test_machine.h"
#include "toolkit/failure_report.h"
#include "toolkit/screen_surface.h"
#include "toolkit/video_detection.h"
#include "toolkit/window_stack.h"

namespace toolkit_testing {

inline std::vector<toolkit::WindowError> recorded_failures;

inline void RecordFailure(toolkit::WindowError code) {
  recorded_failures.push_back(code);
}

// Fresh machine, InitVideo and NormaliseCursor, failures recorded.
inline void StartVideo(const platform::MachineConfig& config = {}) {
  testing_support::FreshMachine(config);
  recorded_failures.clear();
  toolkit::InitVideo();
  toolkit::NormaliseCursor();
  toolkit::WindowErrorHook = RecordFailure;
}

// As StartVideo, then InitWindows(1Fh, true), as the program starts.
inline void StartWindows(const platform::MachineConfig& config = {}) {
  StartVideo(config);
  toolkit::InitWindows(0x1F, true);
}

// The bytes of the displayed page (cells of the whole screen).
inline std::vector<std::uint8_t> ScreenBytes(
    std::uint16_t segment = platform::kColourVideoSegment) {
  const std::uint8_t* cells = platform::HostPointer({0, segment}, 80 * 50 * 2);
  return std::vector<std::uint8_t>(cells, cells + 80 * 50 * 2);
}

// The byte offset from the buffer start of the cell at (row, column) on 80 columns.
constexpr std::uint16_t Offset80(int row, int column) {
  return static_cast<std::uint16_t>(((row - 1) * 80 + (column - 1)) * 2);
}

}  // namespace toolkit_testing
