/*
 * The three sorts of the walk: the listing lines by name or by extension,
 * and the pending directories by full path. All three are one quicksort over
 * a 1-based table and a key (quick_sort.h); they differ in nothing else.
 */
#pragma once

#include <cstdint>

#include "listing/listing_state.h"
#include "platform/bounded_string.h"

namespace run {

// Characters 10 to 12 of a listing line: the extension without its dot.
platform::BoundedString<3> ExtensionKey(const listing::ListingLine& line);

// Sorts FileLines[lo..hi] by the whole line.
void SortFileLinesByName(std::uint16_t lo, std::uint16_t hi);

// Sorts FileLines[lo..hi] by ExtensionKey; lines with equal keys keep no fixed order.
void SortFileLinesByExtension(std::uint16_t lo, std::uint16_t hi);

// Sorts DirList[lo..hi] by the whole path.
void SortDirList(std::uint16_t lo, std::uint16_t hi);

}  // namespace run
