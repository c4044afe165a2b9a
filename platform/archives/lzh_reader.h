/*
 * LZH archives (LHarc, LHA and their kin): a header before each member's
 * data, up to a header size of 0. Headers of level 0 and 1 carry a byte
 * checksum and the name inside them; levels 2 and 3 carry their sizes in
 * 2 or 4 bytes and a CRC-16 of the whole header. Levels 1 to 3 go on in
 * extended headers: file name, directory name, attributes, Unix time.
 * Members -lh0- and -lz4- (stored), -lh5-, -lh6- and -lh7- are decoded and
 * checked against their CRC-16; -lhd- is a directory; the other methods
 * (-lh1- to -lh4-, -lzs-, -lz5- ...) are listed, not decoded. A program
 * with an archive inside (a self-extractor) is read from the first sound
 * header in it.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

// Whether head, a file's first bytes, starts with a sound LZH header.
bool LooksLikeLzh(std::span<const std::uint8_t> head);

// A reader of the LZH archive in source, or nullptr when source is none
// and is no program holding one (a self-extractor) in its first megabyte.
std::unique_ptr<ArchiveReader> OpenLzhArchive(ByteSource& source);

}  // namespace platform::archives
