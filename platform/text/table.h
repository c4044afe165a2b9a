/*
 * Tables indexed from 1, as the program's design indexes them: fixed ones,
 * and ones that grow on the host as far as they are written.
 */
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <deque>

namespace platform {

template <typename T, std::size_t N>
class Table {
 public:
  static constexpr std::size_t kSize = N;
  constexpr T& operator[](std::size_t index) {
    assert(index >= 1 && index <= N);
    return items_[index - 1];
  }
  constexpr const T& operator[](std::size_t index) const {
    assert(index >= 1 && index <= N);
    return items_[index - 1];
  }

 private:
  std::array<T, N> items_{};
};

// A table without a fixed capacity: entries 1..Size() exist, and reaching
// past the last one through a non-const index adds entries up to it. Growing
// keeps every entry where it is, so references to entries stay valid.
template <typename T>
class GrowingTable {
 public:
  T& operator[](std::size_t index) {
    assert(index >= 1);
    if (index > items_.size())
      items_.resize(index);
    return items_[index - 1];
  }
  const T& operator[](std::size_t index) const {
    assert(index >= 1 && index <= items_.size());
    return items_[index - 1];
  }
  std::size_t Size() const { return items_.size(); }

  // Iterators over entries 1..Size(), in order, for the standard algorithms.
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }

 private:
  std::deque<T> items_;
};

}  // namespace platform
