// The archive checks against their published check values.
#include "platform/archives/archive_crc.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace platform::archives {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ArchiveCrc, GiveThePublishedCheckValuesWholeOrInPieces) {
  EXPECT_EQ(Crc16(0, Bytes("123456789")), 0xBB3D);
  EXPECT_EQ(Crc32(0, Bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc16(Crc16(0, Bytes("1234")), Bytes("56789")), 0xBB3D);
  EXPECT_EQ(Crc32(Crc32(0, Bytes("1234")), Bytes("56789")), 0xCBF43926u);
  EXPECT_EQ(Crc16(0, {}), 0);
  EXPECT_EQ(Crc32(0, {}), 0u);
}

// The CRC-16 of every length and start, against the polynomial a bit at a time.
TEST(ArchiveCrc, Crc16OfAnyLengthAndStartIsTheBitwiseOne) {
  std::array<std::uint8_t, 64> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 167 + 13);
  const auto bitwise = [](std::uint16_t crc, std::span<const std::uint8_t> data) {
    for (const std::uint8_t byte : data) {
      crc ^= byte;
      for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
  };
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t length = 0; start + length <= bytes.size(); ++length) {
      const std::span<const std::uint8_t> piece(bytes.data() + start, length);
      ASSERT_EQ(Crc16(0x1234, piece), bitwise(0x1234, piece)) << start << " " << length;
    }
  }
}

}  // namespace
}  // namespace platform::archives
