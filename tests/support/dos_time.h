/*
 * Test support for DOS times: a packed date and time made from its parts.
 */
#pragma once

#include <cstdint>

namespace testing_support {

// The packed DOS date and time (date in the high word, seconds in twos) of a
// moment from 1980 to 2107.
constexpr std::uint32_t PackedTime(int year, int month, int day, int hour, int minute,
                                   int second = 0) {
  const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const auto time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

}  // namespace testing_support
