/*
 * The static-Huffman LZ77 method of ARJ's methods 1 to 3 (and LHA's lh5
 * family, as ZOO's method 2 uses it): blocks, each with a count of codes
 * and three code-length tables (the lengths' own code, literals and match
 * lengths, match positions), then the codes. A member is decoded from its
 * packed bytes in a ByteSource into a sink, through a 64 KB window.
 */
#pragma once

#include <cstdint>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

// What the variants differ in: the number of position codes and the bits
// that give their count.
struct LzhParameters {
  unsigned position_codes;
  unsigned position_count_bits;
};

inline constexpr LzhParameters kArjLzh{17, 5};  // ARJ methods 1-3: 26 KB window
inline constexpr LzhParameters kLh5{14, 4};     // lh5: 8 KB window
inline constexpr LzhParameters kLh6{16, 5};     // lh6: 32 KB window
inline constexpr LzhParameters kLh7{17, 5};     // lh7: 64 KB window

// Decodes packed_bytes at offset into at most bytes bytes for sink; status
// Ok when all bytes came out (the caller checks the CRC).
DecodeResult DecodeLzhHuffman(ByteSource& source, std::uint64_t offset, std::uint64_t packed_bytes,
                              std::uint64_t bytes, const LzhParameters& parameters,
                              const ByteSink& sink);

}  // namespace platform::archives
