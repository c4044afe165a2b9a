// Canonical Huffman codes built from their lengths.
#include "platform/archives/canonical_huffman.h"

namespace platform::archives {

bool CanonicalHuffman::Build(std::span<const std::uint8_t> lengths) {
  single_ = -1;
  counts_.fill(0);
  symbols_.clear();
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
  for (unsigned length = 1; length <= kMaxBits; ++length)
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
      if (lengths[symbol] == length)
        symbols_.push_back(static_cast<std::uint16_t>(symbol));
  return true;
}

void CanonicalHuffman::BuildSingle(unsigned symbol) {
  counts_.fill(0);
  symbols_.clear();
  single_ = static_cast<int>(symbol);
}

}  // namespace platform::archives
