/*
 * The keyboard: a 15-key typeahead buffer, as the BIOS has, filled from the
 * keyboard back-end (terminal or key script). A read gives a character code,
 * or 0 and then the key's scan code at the next read.
 */
#pragma once

#include <cstdint>

namespace platform {

// True when a key waits in the typeahead buffer (or at the back-end).
bool KeyPressed();

// Waits for a key and returns its next code: a character, or 0 then a scan code.
std::uint8_t ReadKey();

// Scan codes of the named keys.
namespace scan {
inline constexpr std::uint8_t kF1 = 59, kF10 = 68, kHome = 71, kUp = 72, kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81;
inline constexpr std::uint8_t kIns = 82, kDel = 83, kF11 = 133, kF12 = 134;
}  // namespace scan

}  // namespace platform
