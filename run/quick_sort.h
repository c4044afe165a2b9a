/*
 * The quicksort the listing sorts share, bound to one 1-based table and one
 * key. The pivot is the larger of the first two different keys of a range,
 * held as a copy because the entries move; each pass of the partition
 * exchanges before it scans. Indices are 16-bit, entries 1..N.
 */
#pragma once

#include <compare>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/bounded_string.h"
#include "platform/table.h"

namespace run {

// KeyOf maps an entry to its key, a bounded string (returned by value or by reference).
template <typename Entry, std::size_t N, typename KeyOf>
class QuickSorter {
 public:
  using Key = std::remove_cvref_t<std::invoke_result_t<KeyOf, const Entry&>>;

  QuickSorter(platform::Table<Entry, N>& table, KeyOf key_of) : table_(table), key_of_(key_of) {}

  // Sorts entries i..j into ascending key order; fewer than two entries stay as they are.
  void QuickSort(std::uint16_t i, std::uint16_t j) {
    // Recursing into the shorter part and looping on the longer keeps the
    // depth below log2(512) even for a range already in order.
    for (;;) {
      const std::uint16_t p = FindPivot(i, j);
      if (p == 0)
        return;
      const Key pivot = key_of_(table_[p]);
      const std::uint16_t k = Partition(i, j, pivot);
      if (k - i < j - k + 1) {
        QuickSort(i, static_cast<std::uint16_t>(k - 1));
        i = k;
      } else {
        QuickSort(k, j);
        j = static_cast<std::uint16_t>(k - 1);
      }
    }
  }

  // The index of the larger of the first two different keys of i..j, or 0.
  std::uint16_t FindPivot(std::uint16_t i, std::uint16_t j) const {
    const Key& first = key_of_(table_[i]);
    for (std::uint32_t k = i + 1u; k <= j; ++k) {
      const auto order = Compare(key_of_(table_[k]), first);
      if (order > 0)
        return static_cast<std::uint16_t>(k);
      if (order < 0)
        return i;
    }
    return 0;
  }

  // Moves keys below pivot before the returned index, the rest from it on.
  std::uint16_t Partition(std::uint16_t i, std::uint16_t j, const Key& pivot) {
    std::uint16_t l = i;
    std::uint16_t r = j;
    do {
      SwapEntries(l, r);
      while (Compare(key_of_(table_[l]), pivot) < 0)
        ++l;
      while (Compare(key_of_(table_[r]), pivot) >= 0)
        --r;
    } while (l <= r);
    return l;
  }

  // Exchanges the whole entries a and b.
  void SwapEntries(std::uint16_t a, std::uint16_t b) { std::swap(table_[a], table_[b]); }

 private:
  template <typename A, typename B>
  static std::strong_ordering Compare(const A& a, const B& b) {
    return platform::CompareText(a.View(), b.View());
  }

  platform::Table<Entry, N>& table_;
  KeyOf key_of_;
};

}  // namespace run
