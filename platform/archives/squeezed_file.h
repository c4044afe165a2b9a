/*
 * Squeezed files (?Q?, from SQ and its kin on CP/M and DOS): the bytes 76h
 * FFh, the 16-bit sum of the original bytes, the original name ended by a
 * zero byte, then squeezed data as ARC's method 4 holds it. One member,
 * named by its header; its size is known only by decoding it.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

// Whether head, a file's first bytes, starts as a squeezed file does.
bool LooksLikeSqueezed(std::span<const std::uint8_t> head);

// A reader of the squeezed file in source; it reads source as it goes.
std::unique_ptr<ArchiveReader> OpenSqueezedFile(ByteSource& source);

}  // namespace platform::archives
