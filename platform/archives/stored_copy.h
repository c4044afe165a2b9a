/*
 * Members stored as they are: their bytes handed from the source to the
 * sink a block at a time.
 */
#pragma once

#include <cstdint>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

// Hands bytes bytes at offset to sink; Damaged when the source or the
// packed_bytes stored end first.
DecodeResult CopyStored(ByteSource& source, std::uint64_t offset, std::uint64_t packed_bytes,
                        std::uint64_t bytes, const ByteSink& sink);

}  // namespace platform::archives
