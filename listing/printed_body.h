/*
 * The printed listing of one directory: a path line, then the entries two to
 * a printed row, with page breaks by the page model of PrinterLine.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace listing {

// Prints FileLines[1..count] with the directory's path.
void PrintListing(std::uint32_t count, std::string_view path);

}  // namespace listing
