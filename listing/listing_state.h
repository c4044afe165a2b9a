/*
 * What the listings share with the walk and the run loop: the listing lines
 * of the directory being listed (filled by the walk), the printed page state
 * and the run stamps every page header prints. One program-wide instance.
 */
#pragma once

#include <cstdint>

#include "platform/text/bounded_string.h"
#include "platform/text/table.h"

namespace listing {

using platform::BoundedString;

// One directory entry as a 40-character line.
using ListingLine = BoundedString<40>;

struct ListingState {
  platform::GrowingTable<ListingLine> FileLines;  // 1..FileCount valid; grows as needed
  std::uint32_t FileCount = 0;
  std::uint16_t PageNumber = 1;  // number the next page header carries
  std::uint8_t PrinterLine = 0;  // lines on the page in progress; 0: none in progress
  BoundedString<10> DateText;    // MM/DD/YY
  BoundedString<8> TimeText;     // HH:MM
};

extern ListingState Listing;

}  // namespace listing
