/*
 * ZIP archives: the end-of-central-directory record at the end (after an
 * archive comment of up to 64 KB), Zip64's records and extra fields where
 * the sizes or offsets do not fit 32 bits, and the central directory it
 * points to, one entry per member whatever its method. Each member's local
 * header is checked against its entry and gives where its data starts.
 * Stored, deflated and imploded members are decoded and checked against
 * their CRC-32; deflate64 and bzip2 members are marked for libarchive; any
 * other method, and encrypted members, are listed only. A program with a
 * ZIP appended (a self-extractor) is read by the same record, its offsets
 * moved by the length of the program when they count from the ZIP's start.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

// What a member that libarchive is to decode says in its note.
inline constexpr const char* kDecodedByLibarchive = "decoded by libarchive";

// Whether source starts with a ZIP's local header or holds an
// end-of-central-directory record whose central directory is in place.
bool LooksLikeZip(ByteSource& source);

// A reader of the ZIP archive in source, or nullptr when source holds no
// ZIP; a damaged central directory, or none in a file that starts as a ZIP,
// gives a reader whose listing ends with the reason.
std::unique_ptr<ArchiveReader> OpenZipArchive(ByteSource& source);

}  // namespace platform::archives
