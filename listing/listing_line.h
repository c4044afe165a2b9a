/*
 * The listing line: one directory entry as a fixed-width line of 40
 * characters. Columns count from 1: name 1-8, "." and extension 9-12, size
 * or "   [dir]" 13-20, time 22-26, date 28-35, attribute flags 37-40.
 */
#pragma once

#include "listing/listing_state.h"
#include "platform/dos/dos.h"

namespace listing {

// The listing line of entry, 40 characters.
BoundedString<50> FormatListingLine(const platform::FoundEntry& entry);

// A file's size as the line's 8-column field shows it, right-aligned: the
// bytes in digits up to 99,999,999; above, rounded to the nearest in
// binary units (M, G, T, P, E for 1024^2 ...), with one decimal below 10:
// "    143M" for 150,000,000 bytes, "    2.8G" for 3,000,000,000.
BoundedString<8> SizeText(std::uint64_t size_bytes);

}  // namespace listing
