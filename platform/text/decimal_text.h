/*
 * Decimal numbers as text: what a command line or a manifest field holds.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Reads an unsigned decimal number of digits only, at most limit; false on
// anything else, on a number above limit, or on more than 19 digits.
bool ParseDecimal(std::string_view text, std::uint64_t limit, std::uint64_t& value);

}  // namespace platform
