/*
 * DirList's storage: sorted entries largest first, and a batch of appended
 * ones that Sort merges in.
 */
#include "run/pending_dirs.h"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace run {

namespace {

bool Greater(const PendingPath& a, const PendingPath& b) {
  return platform::CompareText(a.View(), b.View()) > 0;
}

}  // namespace

const PendingPath& PendingDirTable::operator[](std::size_t index) const {
  assert(index >= 1 && index <= Count());
  if (index <= descending_.size())
    return descending_[descending_.size() - index];
  return appended_[index - descending_.size() - 1];
}

void PendingDirTable::Append(const PendingPath& path) {
  appended_.push_back(path);
}

void PendingDirTable::Sort() {
  if (appended_.empty())
    return;
  std::sort(appended_.begin(), appended_.end(), Greater);
  // Only the sorted entries smaller than the largest new one need to move.
  const PendingPath& largest_new = appended_.front();
  const auto tail =
      std::partition_point(descending_.begin(), descending_.end(),
                           [&](const PendingPath& p) { return !Greater(largest_new, p); });
  merged_.clear();
  std::merge(tail, descending_.end(), appended_.begin(), appended_.end(),
             std::back_inserter(merged_), Greater);
  descending_.erase(tail, descending_.end());
  descending_.insert(descending_.end(), merged_.begin(), merged_.end());
  appended_.clear();
}

void PendingDirTable::RemoveFirst() {
  Sort();
  assert(!descending_.empty());
  descending_.pop_back();
}

void PendingDirTable::Clear() {
  descending_.clear();
  appended_.clear();
}

}  // namespace run
