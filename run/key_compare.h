/*
 * The key comparison of the listing sorts: texts compared in place, byte by
 * byte by unsigned code, the first difference deciding and a prefix coming
 * first, with no case folding. Eight bytes are looked at at a time as one
 * number whose order is theirs.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace run {

// The eight bytes from p as one number, the first byte the most significant.
inline std::uint64_t BytesInOrder(const char* p) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(p);
  return std::uint64_t{bytes[0]} << 56 | std::uint64_t{bytes[1]} << 48 |
         std::uint64_t{bytes[2]} << 40 | std::uint64_t{bytes[3]} << 32 |
         std::uint64_t{bytes[4]} << 24 | std::uint64_t{bytes[5]} << 16 |
         std::uint64_t{bytes[6]} << 8 | std::uint64_t{bytes[7]};
}

// The order of text a against text b.
inline std::strong_ordering CompareKeys(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    const std::uint64_t a_word = BytesInOrder(a.data() + i);
    const std::uint64_t b_word = BytesInOrder(b.data() + i);
    if (a_word != b_word)
      return a_word <=> b_word;
  }
  for (; i < common; ++i) {
    if (a[i] != b[i])
      return static_cast<unsigned char>(a[i]) <=> static_cast<unsigned char>(b[i]);
  }
  return a.size() <=> b.size();
}

}  // namespace run
