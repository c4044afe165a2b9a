/*
 * One place that tells an archive by its bytes among every reader of this
 * room (ZIP, LZH, ARJ, ZOO, ARC and PAK, squeezed files, LBR) and opens
 * it, and the opening of a member's decoded bytes as an archive again, for
 * archives inside archives. Formats marked at the start are tried first,
 * then the end record of a ZIP, then programs with an ARJ or LZH archive
 * inside. The caller counts the depth of nesting.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

// A reader of the archive in source, or nullptr when no format knows it.
std::unique_ptr<ArchiveReader> OpenArchive(ByteSource& source);

// A member decoded into memory and opened as an archive; the reader reads
// the bytes held here, which stay put while it lives.
struct NestedArchive {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<MemorySource> source;
  std::unique_ptr<ArchiveReader> reader;  // nullptr when it was not opened
  DecodeResult result;                    // the member's own decoding
};

// Decodes member of reader into memory and opens it as an archive. The
// reader is nullptr when the member claims or decodes to more than
// cap_bytes (result NotDecoded, saying so), does not decode whole, or is no
// archive; result is the member's decoding as Decode gave it otherwise.
std::unique_ptr<NestedArchive> OpenNestedArchive(ArchiveReader& reader, const ArchiveMember& member,
                                                 std::uint64_t cap_bytes);

}  // namespace platform::archives
