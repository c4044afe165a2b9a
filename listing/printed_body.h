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

// The same with note, one line after the path line (or the header standing
// for it) and before the rows, counted and paged as a row is: why the
// directory was not read whole. With a note the path line is printed even
// when count is 0.
void PrintListing(std::uint32_t count, std::string_view path, std::string_view note);

}  // namespace listing
