/*
 * ARJ archives: the main header, then a local header before each member's
 * data, each with its CRC-32, up to a header of size 0. Members of methods
 * 0 (stored), 1 to 3 (LZ77 with Huffman codes) and 4 (the fastest) are
 * decoded; garbled members and the parts of a member split across volumes
 * are listed and not decoded. A self-extracting program is read from the
 * first sound main header inside it.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

// Whether head, a file's first bytes, starts an ARJ archive, or is a
// program holding a whole sound ARJ main header within head.
bool LooksLikeArj(std::span<const std::uint8_t> head);

// A reader of the ARJ archive in source, or nullptr when source holds none;
// a damaged main header gives a reader whose listing ends at once with the reason.
std::unique_ptr<ArchiveReader> OpenArjArchive(ByteSource& source);

}  // namespace platform::archives
