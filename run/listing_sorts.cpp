/*
 * The listing sorts: the extension sort binds the shared quicksort to
 * FileLines and ExtensionKey; the name sort and the path sort put their
 * distinct keys in order with the standard library's sorts. Keys are
 * compared in place, never copied out of their lines.
 */
#include "run/listing_sorts.h"

#include <algorithm>
#include <cassert>

#include "run/key_compare.h"
#include "run/quick_sort.h"
#include "run/run_state.h"
#include "toolkit/string_helpers.h"

namespace run {

namespace {

// The extension key of a line, seen in place in it.
struct LineExtension {
  using Copy = platform::BoundedString<3>;
  std::string_view operator()(const listing::ListingLine& line) const {
    return toolkit::CopyTextView(line.View(), 10, 3);
  }
};

}  // namespace

platform::BoundedString<3> ExtensionKey(const listing::ListingLine& line) {
  return toolkit::CopyText(line, 10, 3);
}

void SortFileLinesByName(std::uint32_t lo, std::uint32_t hi) {
  if (hi <= lo)
    return;
  auto& lines = listing::Listing.FileLines;
  assert(hi <= lines.Size());
  std::sort(lines.begin() + (lo - 1), lines.begin() + hi,
            [](const listing::ListingLine& a, const listing::ListingLine& b) {
              return CompareKeys(a.View(), b.View()) < 0;
            });
}

void SortFileLinesByExtension(std::uint32_t lo, std::uint32_t hi) {
  QuickSorter(listing::Listing.FileLines, LineExtension{}).QuickSort(lo, hi);
}

void SortDirList(std::uint32_t lo, std::uint32_t hi) {
  assert(lo == 1 && hi == Run.DirList.Count());
  static_cast<void>(lo);
  static_cast<void>(hi);
  Run.DirList.Sort();
}

}  // namespace run
