// PKZIP's implode against an imploded ZIP member of a real archive
// (tests/platform/archives/fixtures/README.md says where it comes from).
#include "platform/archives/pkzip_implode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/archives/archive_crc.h"
#include "tests/support/archiver_runs.h"

namespace platform::archives {
namespace {

std::vector<std::uint8_t> Fixture(const std::string& name) {
  const char* source_dir = std::getenv("VORN_SOURCE_DIR");
  return testing_support::ReadHostFile(std::string(source_dir != nullptr ? source_dir : ".") +
                                       "/tests/platform/archives/fixtures/" + name);
}

unsigned Le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return Le16(bytes, at) | static_cast<std::uint32_t>(Le16(bytes, at + 2)) << 16;
}

// The first member of a ZIP as its local header gives it.
struct ZipMember {
  std::uint16_t flags;
  std::uint32_t crc;
  std::uint32_t packed_bytes;
  std::uint32_t bytes;
  std::size_t data_offset;
};

ZipMember FirstMember(const std::vector<std::uint8_t>& zip) {
  EXPECT_EQ(Le32(zip, 0), 0x04034B50u);
  EXPECT_EQ(Le16(zip, 8), 6u);
  return {static_cast<std::uint16_t>(Le16(zip, 6)), Le32(zip, 14), Le32(zip, 18), Le32(zip, 22),
          30 + Le16(zip, 26) + Le16(zip, 28)};
}

DecodeResult Decode(const std::vector<std::uint8_t>& zip, const ZipMember& member,
                    std::uint32_t& crc) {
  MemorySource source(zip);
  crc = 0;
  return DecodeImploded(source, member.data_offset, member.packed_bytes, member.bytes, member.flags,
                        [&](std::span<const std::uint8_t> piece) {
                          crc = Crc32(crc, piece);
                          return true;
                        });
}

TEST(PkzipImplode, DecodeAMemberToItsStoredCrcAndReportDamage) {
  const std::vector<std::uint8_t> zip = Fixture("implode-4k-two-trees.zip");
  const ZipMember member = FirstMember(zip);
  std::uint32_t crc = 0;
  DecodeResult result = Decode(zip, member, crc);
  EXPECT_EQ(result.status, DecodeStatus::Ok) << result.reason;
  EXPECT_EQ(result.bytes_out, member.bytes);
  EXPECT_EQ(crc, member.crc);

  std::vector<std::uint8_t> changed = zip;
  changed[member.data_offset + member.packed_bytes - 20] ^= 0x04;
  result = Decode(changed, member, crc);
  EXPECT_TRUE(result.status != DecodeStatus::Ok || crc != member.crc);

  const std::vector<std::uint8_t> truncated(zip.begin(),
                                            zip.begin() + static_cast<long>(member.data_offset + 40));
  result = Decode(truncated, member, crc);
  EXPECT_EQ(result.status, DecodeStatus::Damaged);
  EXPECT_EQ(result.reason, "the data ends early");
}

}  // namespace
}  // namespace platform::archives
