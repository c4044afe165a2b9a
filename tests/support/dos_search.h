/*
 * Test support: the entries a DOS directory search finds, as plain values
 * that compare and print.
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace testing_support {

// One entry found: its 8.3 name, attribute byte, packed date and time, size.
struct Found {
  std::string name;
  std::uint8_t attr;
  std::uint32_t time;
  std::uint64_t size;
  friend bool operator==(const Found&, const Found&) = default;
};

std::ostream& operator<<(std::ostream& out, const Found& found);

// Every entry FindFirst and FindNext give for pattern and mask; end, when
// given, gets the status that ended the search.
std::vector<Found> Search(std::string_view pattern, std::uint8_t mask = platform::kAttrAnyFile,
                          int* end = nullptr);

// The names of the entries Search finds.
std::vector<std::string> Names(std::string_view pattern,
                               std::uint8_t mask = platform::kAttrAnyFile);

}  // namespace testing_support
