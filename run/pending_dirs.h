/*
 * The table of pending directories (DirList): full paths in ascending byte
 * order, DirList[1] the smallest. Storage keeps them largest first, so the
 * first entry leaves from the end of storage at no cost, and the paths a
 * scan adds, which belong near the front, are merged in from that end: no
 * step costs more than the entries it actually moves.
 */
#pragma once

#include <cstddef>
#include <vector>

#include "platform/text/bounded_string.h"

namespace run {

using PendingPath = platform::BoundedString<67>;

class PendingDirTable {
 public:
  // Entry index, 1..Count(): the sorted entries, then the ones appended since.
  const PendingPath& operator[](std::size_t index) const;
  std::size_t Count() const { return descending_.size() + appended_.size(); }

  // Adds path after the last entry; it takes its place at the next Sort.
  void Append(const PendingPath& path);

  // Puts every entry in ascending order: the appended ones are sorted and
  // merged into the rest, which is in order already.
  void Sort();

  // Drops entry 1 (sorting first if entries were appended).
  void RemoveFirst();

  void Clear();

 private:
  std::vector<PendingPath> descending_;  // sorted, largest first
  std::vector<PendingPath> appended_;    // in the order appended
  std::vector<PendingPath> merged_;      // scratch for Sort
};

}  // namespace run
