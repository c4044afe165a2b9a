/*
 * Fixed tables indexed from 1, as the program's design indexes them.
 */
#pragma once

#include <array>
#include <cassert>
#include <cstddef>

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

}  // namespace platform
