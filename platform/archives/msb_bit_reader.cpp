// Bits of packed data, most significant first, a block of bytes at a time.
#include "platform/archives/msb_bit_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::archives {

MsbBitReader::MsbBitReader(ByteSource& source, std::uint64_t offset, std::uint64_t size_bytes)
    : source_(source),
      start_offset_(offset),
      next_offset_(offset),
      end_offset_(offset + size_bytes),
      total_bits_(size_bytes * 8) {}

bool MsbBitReader::NextBlock() {
  block_used_ = 0;
  block_size_ = 0;
  if (next_offset_ < end_offset_) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(block_.size(), end_offset_ - next_offset_));
    block_size_ = source_.ReadAt(next_offset_, block_.data(), want);
    next_offset_ += block_size_;
    if (block_size_ < want) {  // the source ends inside the range
      total_bits_ = (next_offset_ - start_offset_) * 8;
      next_offset_ = end_offset_;
    }
  }
  return block_size_ > 0;
}

void MsbBitReader::Fill() {
  if (block_size_ - block_used_ >= 8) {
    // The whole bytes that fit below the bits held, from one 8-byte word.
    std::uint64_t word = 0;
    std::memcpy(&word, block_.data() + block_used_, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
      word = __builtin_bswap64(word);
    const unsigned bytes = (64 - bit_count_) / 8;
    if (bytes < 8)
      word &= ~(~std::uint64_t{0} >> (bytes * 8));
    bits_ |= word >> bit_count_;
    bit_count_ += bytes * 8;
    block_used_ += bytes;
    return;
  }
  while (bit_count_ <= 56) {
    std::uint64_t byte = 0;
    if (block_used_ < block_size_ || NextBlock())
      byte = block_[block_used_++];
    bits_ |= byte << (56 - bit_count_);
    bit_count_ += 8;
  }
}

}  // namespace platform::archives
