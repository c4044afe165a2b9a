// Canonical Huffman codes built from their lengths.
#include "platform/archives/canonical_huffman.h"

namespace platform::archives {

bool CanonicalHuffman::Build(std::span<const std::uint8_t> lengths) {
  single_ = -1;
  counts_.fill(0);
  symbols_.clear();
  table_.fill(TableEntry{});
  for (const std::uint8_t length : lengths) {
    if (length > kMaxBits)
      return false;
    ++counts_[length];
  }
  counts_[0] = 0;
  // Each length may use at most twice what the one before left free.
  std::uint32_t free_codes = 1;
  for (unsigned length = 1; length <= kMaxBits; ++length) {
    free_codes <<= 1;
    if (counts_[length] > free_codes)
      return false;
    free_codes -= counts_[length];
  }
  // By length, then by symbol: each length's symbols from where the shorter ones end.
  std::array<std::size_t, kMaxBits + 1> next{};
  for (unsigned length = 2; length <= kMaxBits; ++length)
    next[length] = next[length - 1] + counts_[length - 1];
  symbols_.resize(next[kMaxBits] + counts_[kMaxBits]);
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0)
      symbols_[next[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
  }
  FillTable();
  return true;
}

void CanonicalHuffman::FillTable() {
  unsigned first = 0;  // the first code of this length
  unsigned index = 0;  // where this length's symbols start
  for (unsigned length = 1; length <= kTableBits; ++length) {
    const unsigned count = counts_[length];
    const unsigned spread = kTableBits - length;
    for (unsigned i = 0; i < count; ++i) {
      const unsigned start = (first + i) << spread;
      for (unsigned entry = start; entry < start + (1u << spread); ++entry)
        table_[entry] = {symbols_[index + i], static_cast<std::uint8_t>(length)};
    }
    index += count;
    first = (first + count) << 1;
  }
}

void CanonicalHuffman::BuildSingle(unsigned symbol) {
  counts_.fill(0);
  symbols_.clear();
  table_.fill(TableEntry{});
  single_ = static_cast<int>(symbol);
}

}  // namespace platform::archives
