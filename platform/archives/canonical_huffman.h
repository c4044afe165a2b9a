/*
 * A canonical Huffman code given by its code lengths (shorter codes first,
 * then by symbol, as the LZH formats assign them), decoded from any bit
 * reader whose Peek(16) gives the next 16 code bits first bit highest and
 * whose Skip takes them. Codes are at most 16 bits; a code of one symbol may
 * take no bits at all.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::archives {

class CanonicalHuffman {
 public:
  static constexpr unsigned kMaxBits = 16;

  // Makes the code from lengths (0: the symbol is not used); false when the
  // lengths ask for more codes than the bits allow or one is over 16.
  bool Build(std::span<const std::uint8_t> lengths);
  // Makes a code of one symbol that takes no bits.
  void BuildSingle(unsigned symbol);
  // The next symbol, or -1 when the bits are not a code of this table.
  template <typename Bits>
  int Decode(Bits& bits) const {
    if (single_ >= 0)
      return single_;
    const unsigned peeked = bits.Peek(kMaxBits);
    unsigned code = 0;   // the bits read so far
    unsigned first = 0;  // the first code of this length
    unsigned index = 0;  // where this length's symbols start
    for (unsigned length = 1; length <= kMaxBits; ++length) {
      code |= (peeked >> (kMaxBits - length)) & 1;
      const unsigned count = counts_[length];
      if (code - first < count) {
        bits.Skip(length);
        return symbols_[index + code - first];
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  std::array<std::uint16_t, kMaxBits + 1> counts_{};
  std::vector<std::uint16_t> symbols_;  // by length, then by symbol
  int single_ = -1;
};

}  // namespace platform::archives
