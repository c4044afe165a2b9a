/*
 * ARJ's method 4, the fastest: LZ77 with no tables, each item led by a
 * length in a unary-prefixed code (0: a literal byte follows) and each
 * match's position in a second such code; bits most significant first.
 */
#pragma once

#include <cstdint>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

// Decodes packed_bytes at offset into at most bytes bytes for sink; status
// Ok when all bytes came out (the caller checks the CRC).
DecodeResult DecodeArjFastest(ByteSource& source, std::uint64_t offset, std::uint64_t packed_bytes,
                              std::uint64_t bytes, const ByteSink& sink);

}  // namespace platform::archives
