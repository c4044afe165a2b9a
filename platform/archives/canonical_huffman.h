/*
 * A canonical Huffman code given by its code lengths (shorter codes first,
 * then by symbol, as the LZH formats assign them), decoded from an
 * MsbBitReader. Codes are at most 16 bits; a code of one symbol may take no
 * bits at all.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/archives/msb_bit_reader.h"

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
  int Decode(MsbBitReader& bits) const;

 private:
  std::array<std::uint16_t, kMaxBits + 1> counts_{};
  std::vector<std::uint16_t> symbols_;  // by length, then by symbol
  int single_ = -1;
};

}  // namespace platform::archives
