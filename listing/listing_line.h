/*
 * The listing line: one directory entry as a fixed-width line of 40
 * characters. Columns count from 1: name 1-8, "." and extension 9-12, size
 * or "   [dir]" 13-20, time 22-26, date 28-35, attribute flags 37-40.
 */
#pragma once

#include "listing/listing_state.h"
#include "platform/dos/dos.h"

namespace listing {

// The listing line of entry; a size of nine or more digits makes it longer
// than 40 characters, and storing it into a ListingLine keeps the first 40.
BoundedString<50> FormatListingLine(const platform::FoundEntry& entry);

}  // namespace listing
