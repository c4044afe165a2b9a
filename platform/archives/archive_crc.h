/*
 * The checks archive formats store beside their members: CRC-16 as ARC,
 * LZH and ZOO take it (polynomial 8005h, reflected, start 0), the CCITT
 * CRC-16 of LBR (polynomial 1021h, most significant bit first, start 0),
 * and CRC-32 as ZIP and ARJ do (zlib's).
 */
#pragma once

#include <cstdint>
#include <span>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

// The CRC-16 of bytes continued from crc (0 to start).
std::uint16_t Crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes);

// The CRC-32 of bytes continued from crc (0 to start).
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// The CCITT CRC-16 of bytes continued from crc (0 to start).
std::uint16_t CrcCcitt(std::uint16_t crc, std::span<const std::uint8_t> bytes);

// The check of kind over bytes continued from check (0 to start); None
// gives check unchanged.
std::uint32_t ContinueCheck(CrcKind kind, std::uint32_t check, std::span<const std::uint8_t> bytes);

// The check's name as a reason gives it: "CRC-16", "CRC-32", "checksum".
const char* CheckName(CrcKind kind);

}  // namespace platform::archives
