/*
 * Bits of a member's packed data, most significant bit of each byte first,
 * read from a ByteSource range a block at a time. Past the range's end the
 * reader gives zero bits and remembers that it ran out, so a decoder can
 * tell damage (data that ends early) from a clean end.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

class MsbBitReader {
 public:
  MsbBitReader(ByteSource& source, std::uint64_t offset, std::uint64_t size_bytes);

  // The next count (at most 16) bits without taking them.
  unsigned Peek(unsigned count) {
    if (count == 0)
      return 0;
    if (bit_count_ < count)
      Fill();
    return static_cast<unsigned>(bits_ >> (64 - count));
  }
  // Takes count (at most 16) bits.
  void Skip(unsigned count) {
    if (count == 0)
      return;
    if (bit_count_ < count)
      Fill();
    bits_ <<= count;
    bit_count_ -= count;
    taken_bits_ += count;
  }
  // Takes and gives the next count (at most 16) bits.
  unsigned Get(unsigned count) {
    const unsigned value = Peek(count);
    Skip(count);
    return value;
  }
  // Whether more bits were taken than the range holds.
  bool RanOut() const { return taken_bits_ > total_bits_; }

 private:
  // Tops the bits up to more than 56, with zeros past the range's end.
  void Fill();
  // Reads the next block; false when the range has no more bytes.
  bool NextBlock();

  ByteSource& source_;
  std::uint64_t start_offset_;
  std::uint64_t next_offset_;
  std::uint64_t end_offset_;
  std::uint64_t total_bits_;
  std::uint64_t taken_bits_ = 0;
  std::uint64_t bits_ = 0;  // the next bit_count_ bits, left-aligned
  unsigned bit_count_ = 0;
  std::array<std::uint8_t, 4096> block_{};
  std::size_t block_used_ = 0;
  std::size_t block_size_ = 0;
};

}  // namespace platform::archives
