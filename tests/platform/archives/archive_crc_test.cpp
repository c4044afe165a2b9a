// The archive checks against their published check values.
#include "platform/archives/archive_crc.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform::archives
