/*
 * The checks archive formats store beside their members: CRC-16 as ARC,
 * LZH and ZOO take it (polynomial 8005h, reflected, start 0) and CRC-32 as
 * ZIP and ARJ do (zlib's).
 */
#pragma once

#include <cstdint>
#include <span>

namespace platform::archives {

// The CRC-16 of bytes continued from crc (0 to start).
std::uint16_t Crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes);

// The CRC-32 of bytes continued from crc (0 to start).
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace platform::archives
