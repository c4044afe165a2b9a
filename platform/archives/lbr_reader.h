/*
 * LBR libraries (CP/M's LU and its DOS kin): a directory of 32-byte
 * entries at the start, in 128-byte sectors, its first entry describing
 * the directory itself; each entry a status (0 in use), an 8+3 name, the
 * first sector and the sector count of the member, the CRC-16 (CCITT:
 * polynomial 1021h, start 0) of its sectors, dates counted in days from
 * 31 December 1977, DOS times, and the unused bytes of its last sector.
 * Members are stored; one that is itself squeezed or crunched is for the
 * caller to open again.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

// Whether head, a file's first bytes, starts as an LBR library does.
bool LooksLikeLbr(std::span<const std::uint8_t> head);

// A reader of the LBR library in source; it reads source as it goes.
std::unique_ptr<ArchiveReader> OpenLbrArchive(ByteSource& source);

}  // namespace platform::archives
