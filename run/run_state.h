/*
 * The run loop's and the walk's own state: the saved screen, the start
 * directory, the run counters and the table of pending directories.
 * One program-wide instance.
 */
#pragma once

#include <cstdint>

#include "platform/bounded_string.h"
#include "platform/table.h"

namespace run {

using platform::BoundedString;

inline constexpr std::uint16_t kMaxPendingDirs = 512;

struct RunState {
  std::uint16_t SavedTextMode = 3;
  std::uint8_t SavedTextAttr = 0x07;
  BoundedString<79> StartDir;
  std::uint16_t TotalFiles = 0;  // modulo 65536
  std::uint16_t TotalHidden = 0;
  std::uint16_t TotalDirs = 0;
  platform::Table<BoundedString<67>, kMaxPendingDirs> DirList;  // 1..DirCount, sorted
  std::uint16_t DirCount = 0;
};

extern RunState Run;

}  // namespace run
