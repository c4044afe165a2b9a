/*
 * ZOO archives: an archive header pointing to the first directory entry,
 * and a chain of entries, each pointing to the next and to its member's
 * data, up to an entry whose next pointer is 0. Entries marked deleted are
 * skipped. Members stored (method 0) or packed with lh5 (method 2) are
 * decoded and checked against their CRC-16; the LZW method (1) is listed
 * and not decoded.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

// Whether head, a file's first bytes, starts a ZOO archive (its tag at byte 20).
bool LooksLikeZoo(std::span<const std::uint8_t> head);

// A reader of the ZOO archive in source, or nullptr when source is none; a
// damaged archive header gives a reader whose listing ends at once with the reason.
std::unique_ptr<ArchiveReader> OpenZooArchive(ByteSource& source);

}  // namespace platform::archives
