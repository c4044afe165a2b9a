// CRC-16 by tables of its own (eight bytes a step), CRC-32 through zlib.
#include "platform/archives/archive_crc.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

namespace platform::archives {

namespace {

constexpr std::array<std::uint16_t, 256> MakeCrc16Table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    table[byte] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kCrc16Table = MakeCrc16Table();

// Slice k gives the CRC of a byte followed by k zero bytes, so eight bytes
// are taken in one step: the first byte through slice 7, the last through 0.
constexpr std::array<std::array<std::uint16_t, 256>, 8> MakeCrc16Slices() {
  std::array<std::array<std::uint16_t, 256>, 8> slices{};
  slices[0] = MakeCrc16Table();
  for (std::size_t k = 1; k < slices.size(); ++k) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const unsigned before = slices[k - 1][byte];
      slices[k][byte] = static_cast<std::uint16_t>((before >> 8) ^ slices[0][before & 0xFF]);
    }
  }
  return slices;
}

constexpr std::array<std::array<std::uint16_t, 256>, 8> kCrc16Slices = MakeCrc16Slices();

constexpr std::array<std::uint16_t, 256> MakeCrcCcittTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte << 8;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021u : crc << 1;
    table[byte] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kCrcCcittTable = MakeCrcCcittTable();

}  // namespace

std::uint16_t Crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* next = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 8; left -= 8, next += 8) {
    const unsigned first = (next[0] | next[1] << 8) ^ crc;
    crc = static_cast<std::uint16_t>(
        kCrc16Slices[7][first & 0xFF] ^ kCrc16Slices[6][first >> 8] ^ kCrc16Slices[5][next[2]] ^
        kCrc16Slices[4][next[3]] ^ kCrc16Slices[3][next[4]] ^ kCrc16Slices[2][next[5]] ^
        kCrc16Slices[1][next[6]] ^ kCrc16Slices[0][next[7]]);
  }
  for (; left > 0; --left, ++next)
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ *next) & 0xFF]);
  return crc;
}

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  uLong sum = crc;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t run = std::min<std::size_t>(bytes.size() - done, UINT_MAX);
    sum = ::crc32(sum, bytes.data() + done, static_cast<uInt>(run));
    done += run;
  }
  return static_cast<std::uint32_t>(sum);
}

std::uint16_t CrcCcitt(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes)
    crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcCcittTable[((crc >> 8) ^ byte) & 0xFF]);
  return crc;
}

std::uint32_t ContinueCheck(CrcKind kind, std::uint32_t check,
                            std::span<const std::uint8_t> bytes) {
  switch (kind) {
    case CrcKind::Crc16:
      return Crc16(static_cast<std::uint16_t>(check), bytes);
    case CrcKind::Crc16Ccitt:
      return CrcCcitt(static_cast<std::uint16_t>(check), bytes);
    case CrcKind::Crc32:
      return Crc32(check, bytes);
    case CrcKind::Sum16:
      for (const std::uint8_t byte : bytes)
        check = (check + byte) & 0xFFFF;
      return check;
    case CrcKind::None:
      break;
  }
  return check;
}

const char* CheckName(CrcKind kind) {
  switch (kind) {
    case CrcKind::Crc32:
      return "CRC-32";
    case CrcKind::Sum16:
      return "checksum";
    default:
      return "CRC-16";
  }
}

}  // namespace platform::archives
