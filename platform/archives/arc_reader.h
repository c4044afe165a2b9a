/*
 * ARC archives (and PAK's, which add methods 10 and 11 and records after
 * the end mark): members one after another, each a 1Ah mark, a method
 * byte, a 13-byte name, the stored size, DOS date and time, the CRC-16 of
 * the decoded data and (but for method 1) the decoded size, then the data.
 * Methods 1-4, 8 and 9 are decoded; the old crunching of 5-7, PAK's
 * crushing and distilling and any other method are listed, not decoded.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

// Whether head, an archive's first bytes, starts as an ARC or PAK archive does.
bool LooksLikeArc(std::span<const std::uint8_t> head);

// A reader of the ARC or PAK archive in source; it reads source as it goes.
std::unique_ptr<ArchiveReader> OpenArcArchive(ByteSource& source);

}  // namespace platform::archives
