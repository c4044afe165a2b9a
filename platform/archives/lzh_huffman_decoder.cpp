// The static-Huffman LZ77 decoder: block by block, tables first, then codes.
#include "platform/archives/lzh_huffman_decoder.h"

#include <array>
#include <vector>

#include "platform/archives/canonical_huffman.h"
#include "platform/archives/msb_bit_reader.h"
#include "platform/archives/sliding_window.h"

namespace platform::archives {

namespace {

constexpr unsigned kMatchMinimum = 3;
constexpr unsigned kLiteralCodes = 256 + 256 - kMatchMinimum + 1;  // literals, then lengths 3-256
constexpr unsigned kLiteralCountBits = 9;
constexpr unsigned kLengthCodes = 19;  // the code of the code lengths
constexpr unsigned kLengthCountBits = 5;
constexpr unsigned kMaxPositionCodes = 17;

class LzhDecoder {
 public:
  LzhDecoder(ByteSource& source, std::uint64_t offset, std::uint64_t packed_bytes,
             std::uint64_t bytes, const LzhParameters& parameters, const ByteSink& sink)
      : bits_(source, offset, packed_bytes), window_(sink, bytes), parameters_(parameters) {}

  DecodeResult Run();

 private:
  // Reads the lengths of a small table (the lengths' code or the positions'):
  // after `gap_after` lengths, two bits say how many zeros follow.
  bool ReadSmallTable(CanonicalHuffman& code, unsigned symbols, unsigned count_bits, int gap_after);
  bool ReadLiteralTable();
  DecodeResult Damaged(const char* reason) const;
  DecodeResult Finish(WindowStatus status);

  MsbBitReader bits_;
  SlidingWindow window_;
  LzhParameters parameters_;
  CanonicalHuffman length_code_;
  CanonicalHuffman literal_code_;
  CanonicalHuffman position_code_;
};

DecodeResult LzhDecoder::Damaged(const char* reason) const {
  DecodeResult result;
  result.status = DecodeStatus::Damaged;
  result.reason = bits_.RanOut() ? "the data ends early" : reason;
  result.bytes_out = window_.HandedOut();
  return result;
}

DecodeResult LzhDecoder::Finish(WindowStatus status) {
  if (status == WindowStatus::Ok)
    status = window_.Flush();
  DecodeResult result;
  result.bytes_out = window_.HandedOut();
  if (status == WindowStatus::Stopped)
    result.status = DecodeStatus::Stopped;
  else if (status == WindowStatus::BeforeStart)
    return Damaged("a match reaches before the start");
  return result;
}

bool LzhDecoder::ReadSmallTable(CanonicalHuffman& code, unsigned symbols, unsigned count_bits,
                                int gap_after) {
  const unsigned count = bits_.Get(count_bits);
  if (count == 0) {
    const unsigned symbol = bits_.Get(count_bits);
    if (symbol >= symbols)
      return false;
    code.BuildSingle(symbol);
    return true;
  }
  if (count > symbols)
    return false;
  std::array<std::uint8_t, kLengthCodes> lengths{};
  unsigned i = 0;
  while (i < count) {
    unsigned length = bits_.Peek(3);
    if (length == 7) {
      // Longer lengths go on in unary: one more for each further 1 bit.
      const unsigned peeked = bits_.Peek(16);
      for (unsigned mask = 1u << 12; mask != 0 && (peeked & mask) != 0; mask >>= 1)
        ++length;
      if (length > CanonicalHuffman::kMaxBits)
        return false;
      bits_.Skip(length - 3);
    } else {
      bits_.Skip(3);
    }
    lengths[i++] = static_cast<std::uint8_t>(length);
    if (static_cast<int>(i) == gap_after) {
      const unsigned zeros = bits_.Get(2);
      if (i + zeros > count)
        return false;
      i += zeros;
    }
  }
  return code.Build(std::span<const std::uint8_t>(lengths.data(), symbols));
}

bool LzhDecoder::ReadLiteralTable() {
  const unsigned count = bits_.Get(kLiteralCountBits);
  if (count == 0) {
    const unsigned symbol = bits_.Get(kLiteralCountBits);
    if (symbol >= kLiteralCodes)
      return false;
    literal_code_.BuildSingle(symbol);
    return true;
  }
  if (count > kLiteralCodes)
    return false;
  std::array<std::uint8_t, kLiteralCodes> lengths{};
  unsigned i = 0;
  while (i < count) {
    const int symbol = length_code_.Decode(bits_);
    if (symbol < 0 || bits_.RanOut())
      return false;
    if (symbol <= 2) {
      // 0: one zero length; 1: 3 to 18 of them; 2: 20 to 531.
      unsigned zeros = 1;
      if (symbol == 1)
        zeros = bits_.Get(4) + 3;
      else if (symbol == 2)
        zeros = bits_.Get(kLiteralCountBits) + 20;
      if (i + zeros > count)
        return false;
      i += zeros;
    } else {
      lengths[i++] = static_cast<std::uint8_t>(symbol - 2);
    }
  }
  return literal_code_.Build(lengths);
}

DecodeResult LzhDecoder::Run() {
  if (parameters_.position_codes > kMaxPositionCodes)
    return Damaged("an unknown variant");
  while (!window_.Full()) {
    const unsigned block_codes = bits_.Get(16);
    if (bits_.RanOut())
      return Damaged("the data ends early");
    if (!ReadSmallTable(length_code_, kLengthCodes, kLengthCountBits, 3) || !ReadLiteralTable() ||
        !ReadSmallTable(position_code_, parameters_.position_codes,
                        parameters_.position_count_bits, -1) ||
        bits_.RanOut())
      return Damaged("a damaged code table");
    for (unsigned n = 0; n < block_codes && !window_.Full(); ++n) {
      const int symbol = literal_code_.Decode(bits_);
      if (symbol < 0)
        return Damaged("a code not in its table");
      WindowStatus status;
      if (symbol < 256) {
        if (bits_.RanOut())
          return Damaged("the data ends early");
        status = window_.Put(static_cast<std::uint8_t>(symbol));
      } else {
        const unsigned length = static_cast<unsigned>(symbol) - 256 + kMatchMinimum;
        const int slot = position_code_.Decode(bits_);
        if (slot < 0)
          return Damaged("a code not in its table");
        std::uint32_t distance = 0;
        if (slot > 0)
          distance = (1u << (slot - 1)) + bits_.Get(static_cast<unsigned>(slot - 1));
        if (bits_.RanOut())
          return Damaged("the data ends early");
        status = window_.Copy(distance + 1, length);
      }
      if (status != WindowStatus::Ok)
        return Finish(status);
    }
  }
  return Finish(WindowStatus::Ok);
}

}  // namespace

DecodeResult DecodeLzhHuffman(ByteSource& source, std::uint64_t offset, std::uint64_t packed_bytes,
                              std::uint64_t bytes, const LzhParameters& parameters,
                              const ByteSink& sink) {
  LzhDecoder decoder(source, offset, packed_bytes, bytes, parameters, sink);
  return decoder.Run();
}

}  // namespace platform::archives
