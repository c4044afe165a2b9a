// ARJ's method 4: unary-prefixed lengths and positions, literals as bytes.
#include "platform/archives/arj_fastest_decoder.h"

#include "platform/archives/msb_bit_reader.h"
#include "platform/archives/sliding_window.h"

namespace platform::archives {

namespace {

constexpr unsigned kMatchMinimum = 3;

// A value whose width is first_bits plus the count of leading 1 bits (at
// most up to last_bits, where no 0 ends the prefix), each width above
// first_bits adding the values all narrower widths could give.
unsigned ReadPrefixedValue(MsbBitReader& bits, unsigned first_bits, unsigned last_bits) {
  unsigned width = first_bits;
  unsigned base = 0;
  while (width < last_bits && bits.Get(1) == 1) {
    base += 1u << width;
    ++width;
  }
  return base + bits.Get(width);
}

}  // namespace

DecodeResult DecodeArjFastest(ByteSource& source, std::uint64_t offset, std::uint64_t packed_bytes,
                              std::uint64_t bytes, const ByteSink& sink) {
  MsbBitReader bits(source, offset, packed_bytes);
  SlidingWindow window(sink, bytes);
  DecodeResult result;
  WindowStatus status = WindowStatus::Ok;
  while (!window.Full() && status == WindowStatus::Ok) {
    const unsigned length_code = ReadPrefixedValue(bits, 0, 7);
    if (length_code == 0) {
      const unsigned byte = bits.Get(8);
      if (bits.RanOut())
        break;
      status = window.Put(static_cast<std::uint8_t>(byte));
    } else {
      const unsigned position = ReadPrefixedValue(bits, 9, 13);
      if (bits.RanOut())
        break;
      status = window.Copy(position + 1, length_code - 1 + kMatchMinimum);
    }
  }
  if (status == WindowStatus::Ok)
    status = window.Flush();
  result.bytes_out = window.HandedOut();
  if (status == WindowStatus::Stopped) {
    result.status = DecodeStatus::Stopped;
  } else if (status == WindowStatus::BeforeStart) {
    result.status = DecodeStatus::Damaged;
    result.reason = "a match reaches before the start";
  } else if (bits.RanOut()) {
    result.status = DecodeStatus::Damaged;
    result.reason = "the data ends early";
  }
  return result;
}

}  // namespace platform::archives
