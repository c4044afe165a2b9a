// Bits of packed data, most significant first, a block of bytes at a time.
#include "platform/archives/msb_bit_reader.h"

#include <algorithm>

namespace platform::archives {

MsbBitReader::MsbBitReader(ByteSource& source, std::uint64_t offset, std::uint64_t size_bytes)
    : source_(source),
      start_offset_(offset),
      next_offset_(offset),
      end_offset_(offset + size_bytes),
      total_bits_(size_bytes * 8) {}

std::uint8_t MsbBitReader::NextByte() {
  if (block_used_ == block_size_) {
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
    if (block_size_ == 0)
      return 0;
  }
  return block_[block_used_++];
}

void MsbBitReader::Fill() {
  while (bit_count_ <= 24) {
    bits_ |= static_cast<std::uint32_t>(NextByte()) << (24 - bit_count_);
    bit_count_ += 8;
  }
}

unsigned MsbBitReader::Peek(unsigned count) {
  if (count == 0)
    return 0;
  if (bit_count_ < count)
    Fill();
  return bits_ >> (32 - count);
}

void MsbBitReader::Skip(unsigned count) {
  if (count == 0)
    return;
  if (bit_count_ < count)
    Fill();
  bits_ <<= count;
  bit_count_ -= count;
  taken_bits_ += count;
}

unsigned MsbBitReader::Get(unsigned count) {
  const unsigned value = Peek(count);
  Skip(count);
  return value;
}

}  // namespace platform::archives
