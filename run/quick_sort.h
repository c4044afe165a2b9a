/*
 * The quicksort the listing sorts share, bound to one 1-based table and one
 * key. Keys are read and compared in place in their entries; the pivot is
 * the larger of the first two different keys of a range, held as a copy
 * because the entries move; each pass of the partition exchanges before it
 * scans. Entries count from 1.
 */
#pragma once

#include <compare>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/text/bounded_string.h"
#include "run/key_compare.h"

namespace run {

// TableT is a 1-based table; KeyOf maps an entry to its key, a view of the
// entry's own characters, and names the bounded string a copy of a key is
// held in (KeyOf::Copy).
template <typename TableT, typename KeyOf>
class QuickSorter {
 public:
  using Entry = std::remove_cvref_t<decltype(std::declval<TableT&>()[1])>;
  using Key = typename KeyOf::Copy;
  using Index = std::uint32_t;

  QuickSorter(TableT& table, KeyOf key_of) : table_(table), key_of_(key_of) {}

  // Sorts entries i..j into ascending key order; fewer than two entries stay as they are.
  void QuickSort(Index i, Index j) {
    // Recursing into the shorter part and looping on the longer keeps the
    // depth below log2 of the range's length, whatever its order.
    for (;;) {
      const Index p = FindPivot(i, j);
      if (p == 0)
        return;
      const Key pivot = key_of_(table_[p]);
      const Index k = Partition(i, j, pivot);
      if (k - i < j - k + 1) {
        QuickSort(i, k - 1);
        i = k;
      } else {
        QuickSort(k, j);
        j = k - 1;
      }
    }
  }

  // The index of the larger of the first two different keys of i..j, or 0.
  Index FindPivot(Index i, Index j) const {
    if (j <= i)
      return 0;
    const std::string_view first = key_of_(table_[i]);
    for (std::uint64_t k = i + 1ull; k <= j; ++k) {
      const auto order = Compare(key_of_(table_[k]), first);
      if (order > 0)
        return static_cast<Index>(k);
      if (order < 0)
        return i;
    }
    return 0;
  }

  // Moves keys below pivot before the returned index, the rest from it on.
  Index Partition(Index i, Index j, const Key& pivot) {
    Index l = i;
    Index r = j;
    do {
      SwapEntries(l, r);
      while (Compare(key_of_(table_[l]), pivot.View()) < 0)
        ++l;
      while (Compare(key_of_(table_[r]), pivot.View()) >= 0)
        --r;
    } while (l <= r);
    return l;
  }

  // Exchanges the whole entries a and b.
  void SwapEntries(Index a, Index b) { std::swap(table_[a], table_[b]); }

 private:
  static std::strong_ordering Compare(std::string_view a, std::string_view b) {
    return CompareKeys(a, b);
  }

  TableT& table_;
  KeyOf key_of_;
};

}  // namespace run
