/*
 * PKZIP 1.x's implode (ZIP method 6): LZ77 over a 4 KB or 8 KB window with
 * Shannon-Fano trees for the lengths and distances, and for the literals
 * when there are three trees, the trees stored at the start of the data.
 * A member's data in a ByteSource is decoded into a sink; the caller gives
 * the sizes and the general-purpose flags from its ZIP headers and checks
 * the CRC-32.
 */
#pragma once

#include <cstdint>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

// Bits of the general-purpose flags that choose the variant.
inline constexpr std::uint16_t kImplode8kWindowFlag = 0x02;
inline constexpr std::uint16_t kImplodeThreeTreesFlag = 0x04;

// Decodes packed_bytes at offset into at most bytes bytes for sink; status
// Ok when all bytes came out.
DecodeResult DecodeImploded(ByteSource& source, std::uint64_t offset, std::uint64_t packed_bytes,
                            std::uint64_t bytes, std::uint16_t general_flags, const ByteSink& sink);

}  // namespace platform::archives
