/*
 * The three sorts of the walk: the listing lines by name or by extension,
 * and the pending directories by full path. The sort by extension is the
 * design's quicksort over a 1-based table (quick_sort.h), whose order among
 * equal extensions is the algorithm's own. The other two sort lines or paths
 * that are all different (or equal byte for byte), so any correct sort gives
 * the same table; they use sorts whose cost stays n log n on large tables
 * that arrive in order, where the quicksort's would grow with n squared.
 */
#pragma once

#include <cstdint>

#include "listing/listing_state.h"
#include "platform/text/bounded_string.h"

namespace run {

// Characters 10 to 12 of a listing line: the extension without its dot.
platform::BoundedString<3> ExtensionKey(const listing::ListingLine& line);

// Sorts FileLines[lo..hi] by the whole line.
void SortFileLinesByName(std::uint32_t lo, std::uint32_t hi);

// Sorts FileLines[lo..hi] by ExtensionKey; lines with equal keys keep no fixed order.
void SortFileLinesByExtension(std::uint32_t lo, std::uint32_t hi);

// Sorts DirList[lo..hi] by the whole path; only the whole table (1..DirCount)
// is ever sorted, and the entries before the ones appended by the last scan
// are in order already.
void SortDirList(std::uint32_t lo, std::uint32_t hi);

}  // namespace run
