/*
 * The totals block that closes a printed run: a rule and the counts of
 * files, hidden files and directories, five counted lines.
 */
#pragma once

#include <cstdint>

namespace listing {

// Prints the totals block, on a new page when PrinterLine is above 70; the
// counts are 32-bit.
void PrintTotalsBlock(std::uint32_t files, std::uint32_t hidden, std::uint32_t directories);

}  // namespace listing
