/*
 * Implode. Bits are taken least significant first. A tree is stored as a
 * byte giving the count of the bytes that follow less one, each of them a
 * run: its high nibble the count of codes less one, its low nibble their
 * length less one. The codes are those of a canonical Huffman code of the
 * same lengths with every bit inverted, first bit first in the stream.
 */
#include "platform/archives/pkzip_implode.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/archives/canonical_huffman.h"
#include "platform/archives/sliding_window.h"

namespace platform::archives {

namespace {

// Bits least significant first, past the range's end zeros (remembered).
class LsbBitReader {
 public:
  LsbBitReader(ByteSource& source, std::uint64_t offset, std::uint64_t size_bytes)
      : source_(source),
        start_(offset),
        next_(offset),
        end_(offset + size_bytes),
        total_bits_(size_bytes * 8) {}

  unsigned Get(unsigned count) {
    Fill(count);
    const unsigned value = static_cast<unsigned>(bits_ & ((1ull << count) - 1));
    Take(count);
    return value;
  }
  // The next 16 bits inverted, the first one highest: what CanonicalHuffman reads.
  unsigned Peek(unsigned count) {
    Fill(count);
    unsigned value = 0;
    for (unsigned i = 0; i < count; ++i)
      value = value << 1 | (((bits_ >> i) & 1) ^ 1);
    return value;
  }
  void Skip(unsigned count) {
    Fill(count);
    Take(count);
  }
  bool RanOut() const { return taken_ > total_bits_; }

 private:
  void Fill(unsigned count) {
    while (bit_count_ < count) {
      std::uint8_t byte = 0;
      if (next_ < end_) {
        if (next_ >= source_.Size() || source_.ReadAt(next_, &byte, 1) != 1) {
          total_bits_ = (next_ - start_) * 8;  // the source ends inside the range
          end_ = next_;
        } else {
          ++next_;
        }
      }
      bits_ |= static_cast<std::uint64_t>(byte) << bit_count_;
      bit_count_ += 8;
    }
  }
  void Take(unsigned count) {
    bits_ >>= count;
    bit_count_ -= count;
    taken_ += count;
  }

  ByteSource& source_;
  std::uint64_t start_;
  std::uint64_t next_;
  std::uint64_t end_;
  std::uint64_t total_bits_;
  std::uint64_t taken_ = 0;
  std::uint64_t bits_ = 0;
  unsigned bit_count_ = 0;
};

bool ReadTree(LsbBitReader& bits, CanonicalHuffman& tree, unsigned symbols) {
  const unsigned runs = bits.Get(8) + 1;
  std::vector<std::uint8_t> lengths;
  for (unsigned run = 0; run < runs; ++run) {
    const unsigned byte = bits.Get(8);
    const unsigned count = (byte >> 4) + 1;
    const unsigned length = (byte & 0x0F) + 1;
    if (lengths.size() + count > symbols)
      return false;
    lengths.insert(lengths.end(), count, static_cast<std::uint8_t>(length));
  }
  return lengths.size() == symbols && !bits.RanOut() && tree.Build(lengths);
}

}  // namespace

DecodeResult DecodeImploded(ByteSource& source, std::uint64_t offset, std::uint64_t packed_bytes,
                            std::uint64_t bytes, std::uint16_t general_flags, const ByteSink& sink) {
  LsbBitReader bits(source, offset, packed_bytes);
  SlidingWindow window(sink, bytes, true);
  const bool three_trees = (general_flags & kImplodeThreeTreesFlag) != 0;
  const unsigned distance_low_bits = (general_flags & kImplode8kWindowFlag) != 0 ? 7 : 6;
  const unsigned minimum_match = three_trees ? 3 : 2;
  DecodeResult result;

  CanonicalHuffman literals, lengths, distances;
  if ((three_trees && !ReadTree(bits, literals, 256)) || !ReadTree(bits, lengths, 64) ||
      !ReadTree(bits, distances, 64)) {
    result.status = DecodeStatus::Damaged;
    result.reason = bits.RanOut() ? "the data ends early" : "a damaged code table";
    return result;
  }
  WindowStatus status = WindowStatus::Ok;
  bool bad_code = false;
  while (!window.Full() && status == WindowStatus::Ok) {
    if (bits.Get(1) == 1) {
      int byte = three_trees ? literals.Decode(bits) : static_cast<int>(bits.Get(8));
      if (byte < 0) {
        bad_code = true;
        break;
      }
      if (bits.RanOut())
        break;
      status = window.Put(static_cast<std::uint8_t>(byte));
    } else {
      const unsigned low = bits.Get(distance_low_bits);
      const int high = distances.Decode(bits);
      const int length_code = high < 0 ? -1 : lengths.Decode(bits);
      if (length_code < 0) {
        bad_code = true;
        break;
      }
      unsigned length = static_cast<unsigned>(length_code) + minimum_match;
      if (length_code == 63)
        length += bits.Get(8);
      if (bits.RanOut())
        break;
      const unsigned distance = static_cast<unsigned>(high) << distance_low_bits | low;
      status = window.Copy(distance + 1, length);
    }
  }
  if (status == WindowStatus::Ok)
    status = window.Flush();
  result.bytes_out = window.HandedOut();
  if (status == WindowStatus::Stopped) {
    result.status = DecodeStatus::Stopped;
  } else if (bits.RanOut()) {
    result.status = DecodeStatus::Damaged;
    result.reason = "the data ends early";
  } else if (bad_code) {
    result.status = DecodeStatus::Damaged;
    result.reason = "a code not in its table";
  }
  return result;
}

}  // namespace platform::archives
