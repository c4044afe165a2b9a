/*
 * The totals block that closes a printed run: a rule and the counts of
 * files, hidden files and directories, five counted lines.
 */
#pragma once

#include <cstdint>

namespace listing {

// Prints the totals block, on a new page when PrinterLine is above 70.
void PrintTotalsBlock(std::uint16_t files, std::uint16_t hidden, std::uint16_t directories);

}  // namespace listing
