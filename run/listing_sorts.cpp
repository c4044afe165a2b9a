/*
 * The listing sorts: each binds the shared quicksort to its table and key.
 */
#include "run/listing_sorts.h"

#include "run/quick_sort.h"
#include "run/run_state.h"
#include "toolkit/string_helpers.h"

namespace run {

namespace {

struct WholeLine {
  const listing::ListingLine& operator()(const listing::ListingLine& line) const { return line; }
};
struct LineExtension {
  platform::BoundedString<3> operator()(const listing::ListingLine& line) const {
    return ExtensionKey(line);
  }
};
struct WholePath {
  const BoundedString<67>& operator()(const BoundedString<67>& path) const { return path; }
};

}  // namespace

platform::BoundedString<3> ExtensionKey(const listing::ListingLine& line) {
  return toolkit::CopyText(line, 10, 3);
}

void SortFileLinesByName(std::uint16_t lo, std::uint16_t hi) {
  QuickSorter(listing::Listing.FileLines, WholeLine{}).QuickSort(lo, hi);
}

void SortFileLinesByExtension(std::uint16_t lo, std::uint16_t hi) {
  QuickSorter(listing::Listing.FileLines, LineExtension{}).QuickSort(lo, hi);
}

void SortDirList(std::uint16_t lo, std::uint16_t hi) {
  QuickSorter(Run.DirList, WholePath{}).QuickSort(lo, hi);
}

}  // namespace run
