/*
 * A canonical Huffman code given by its code lengths (shorter codes first,
 * then by symbol, as the LZH formats assign them), decoded from any bit
 * reader whose Peek(16) gives the next 16 code bits first bit highest and
 * whose Skip takes them. Codes are at most 16 bits; a code of one symbol may
 * take no bits at all. A code of up to kTableBits bits is found in one
 * look at a table of every kTableBits-bit start; a longer one, and bits
 * that start no code, length by length.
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
    const TableEntry entry = table_[peeked >> (kMaxBits - kTableBits)];
    if (entry.length != 0) {
      bits.Skip(entry.length);
      return entry.symbol;
    }
    return DecodeLong(bits, peeked);
  }

 private:
  static constexpr unsigned kTableBits = 10;
  struct TableEntry {
    std::uint16_t symbol = 0;
    std::uint8_t length = 0;  // 0: no code of at most kTableBits bits starts so
  };

  // Decode's way length by length, from the 16 bits peeked.
  template <typename Bits>
  int DecodeLong(Bits& bits, unsigned peeked) const {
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
  // Sets the table's entries of the codes of at most kTableBits bits (the rest left 0).
  void FillTable();

  std::array<std::uint16_t, kMaxBits + 1> counts_{};
  std::array<TableEntry, std::size_t{1} << kTableBits> table_{};
  std::vector<std::uint16_t> symbols_;  // by length, then by symbol
  int single_ = -1;
};

}  // namespace platform::archives
