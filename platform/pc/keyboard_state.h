/*
 * The keyboard's state: the BIOS typeahead buffer of 15 keys and the scan code
 * a read of an extended key leaves for the next read.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc/backends.h"

namespace platform {

inline constexpr std::size_t kTypeaheadKeys = 15;

struct KeyboardState {
  std::array<PcKey, kTypeaheadKeys> buffer{};
  std::size_t count = 0;
  bool scan_code_pending = false;
  std::uint8_t pending_scan_code = 0;
};

}  // namespace platform
