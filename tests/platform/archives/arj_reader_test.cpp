// The ARJ reader against archives the real arj makes: listing, every
// method decoded to what `arj x` extracts, and damage, splits, garbling
// and hostile claims reported, never decoded wrong.
#include "platform/archives/arj_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/archives/archive_crc.h"
#include "platform/archives/decode_bounds.h"
#include "tests/support/archiver_runs.h"
#include "tests/support/host_tree.h"

namespace platform::archives {
namespace {

using testing_support::HostTree;
using testing_support::ReadHostFile;
using testing_support::RunArchiver;
using testing_support::WriteHostFile;

using Listed = testing_support::ListedMember;

// Every member of the archive at path with what Decode gave, and the reason the listing ended.
std::vector<Listed> ReadAll(const std::vector<std::uint8_t>& archive, std::string* end_reason) {
  MemorySource source(archive);
  return testing_support::ListAndDecode(OpenArjArchive(source).get(), end_reason);
}

// Where the local header of the member named name starts in archive.
std::size_t HeaderOf(const std::vector<std::uint8_t>& archive, const std::string& name) {
  const auto at = std::search(archive.begin(), archive.end(), name.begin(), name.end());
  std::size_t offset = static_cast<std::size_t>(at - archive.begin());
  while (offset > 0 && !(archive[offset] == 0x60 && archive[offset + 1] == 0xEA))
    --offset;
  return offset;
}

// Puts back the CRC-32 of the basic header at offset after an edit.
void ResealHeader(std::vector<std::uint8_t>& archive, std::size_t offset) {
  const std::size_t size = archive[offset + 2] | archive[offset + 3] << 8;
  const std::uint32_t crc = Crc32(0, std::span<const std::uint8_t>(&archive[offset + 4], size));
  for (int i = 0; i < 4; ++i)
    archive[offset + 4 + size + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

class ArjArchives : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::SampleInput(tree_, "in"); }

  // Makes out (relative to the tree) from the inputs with the extra options.
  std::vector<std::uint8_t> Make(const std::string& out, std::vector<std::string> options,
                                 std::vector<std::string> files = {"REPEAT.TXT", "RANDOM.BIN",
                                                                   "EMPTY.DAT", "LARGE.TXT",
                                                                   "SUB/DEEP.TXT"}) {
    std::vector<std::string> argv = {"arj", "a", "-y"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("../" + out);
    argv.insert(argv.end(), files.begin(), files.end());
    RunArchiver(tree_, "in", argv);
    return ReadHostFile(tree_.Path(out));
  }

  HostTree tree_;
};

TEST_F(ArjArchives, DecodeEveryMethodToWhatArjExtracts) {
  for (int method = 0; method <= 4; ++method) {
    const std::string digit = std::to_string(method);
    SCOPED_TRACE(std::string("method ") + digit);
    const std::string name = std::string("m") + digit + ".arj";
    const std::vector<std::uint8_t> archive = Make(name, {std::string("-m") + digit});
    const std::string out = std::string("x") + digit;
    RunArchiver(tree_, out, {"arj", "x", "-y", "../" + name});

    std::string end_reason = "unset";
    const std::vector<Listed> listed = ReadAll(archive, &end_reason);
    EXPECT_EQ(end_reason, "");
    ASSERT_EQ(listed.size(), 5u);
    for (const Listed& entry : listed) {
      SCOPED_TRACE(entry.member.name);
      const std::vector<std::uint8_t> extracted = ReadHostFile(tree_.Path(out + "/" + entry.member.name));
      EXPECT_EQ(entry.result.status, DecodeStatus::Ok) << entry.result.reason;
      EXPECT_EQ(entry.member.bytes, extracted.size());
      EXPECT_TRUE(entry.bytes == extracted);
      EXPECT_EQ(entry.result.crc, entry.member.stored_crc);
      EXPECT_EQ(entry.member.crc_kind, CrcKind::Crc32);
      EXPECT_EQ(entry.member.dos_date_time, (19u << 25 | 12u << 21 | 31u << 16 | 23u << 11 | 59u << 5 | 29u));
    }
    EXPECT_EQ(listed[0].member.name, "REPEAT.TXT");
    EXPECT_EQ(listed[0].member.method_code, static_cast<std::uint32_t>(method));
    EXPECT_EQ(listed[4].member.name, "SUB/DEEP.TXT");
  }
}

TEST_F(ArjArchives, StopWhenTheSinkSaysStop) {
  const std::vector<std::uint8_t> archive = Make("s.arj", {"-m1"}, {"LARGE.TXT"});
  MemorySource source(archive);
  auto reader = OpenArjArchive(source);
  ArchiveMember member;
  std::string reason;
  ASSERT_TRUE(reader->Next(member, reason));
  std::uint64_t seen = 0;
  const DecodeResult result = reader->Decode(member, [&](std::span<const std::uint8_t> piece) {
    seen += piece.size();
    return false;
  });
  EXPECT_EQ(result.status, DecodeStatus::Stopped);
  EXPECT_GT(seen, 0u);
  EXPECT_LT(seen, member.bytes);
}

TEST_F(ArjArchives, ListSplitAndGarbledMembersWithoutDecodingThem) {
  WriteHostFile(tree_.Path("in/HUGE.BIN"), testing_support::NoiseBytes(300000, 2));
  Make("vol.arj", {"-m1", "-v100K"}, {"HUGE.BIN", "REPEAT.TXT"});
  struct Volume {
    const char* file;
    const char* note;
  };
  const Volume volumes[] = {
      {"vol.arj", "continues on the next volume"},
      {"vol.a01", "continued from the volume before; continues on the next volume"},
      {"vol.a02", "continued from the volume before; continues on the next volume"},
      {"vol.a03", "continued from the volume before"},
  };
  for (const Volume& volume : volumes) {
    SCOPED_TRACE(volume.file);
    const std::vector<Listed> listed = ReadAll(ReadHostFile(tree_.Path(volume.file)), nullptr);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0].member.name, "HUGE.BIN");
    EXPECT_EQ(listed[0].member.note, volume.note);
    EXPECT_EQ(listed[0].result.status, DecodeStatus::NotDecoded);
    EXPECT_TRUE(listed[0].bytes.empty());
  }

  const std::vector<Listed> garbled = ReadAll(Make("g.arj", {"-m1", "-gsecret"}, {"REPEAT.TXT"}), nullptr);
  ASSERT_EQ(garbled.size(), 1u);
  EXPECT_TRUE(garbled[0].member.encrypted);
  EXPECT_EQ(garbled[0].member.note, "garbled");
  EXPECT_EQ(garbled[0].result.status, DecodeStatus::NotDecoded);
  EXPECT_EQ(garbled[0].result.reason, "garbled");
}

TEST_F(ArjArchives, FindTheArchiveInsideASelfExtractingProgram) {
  Make("sfx", {"-je", "-m1"}, {"REPEAT.TXT", "SUB/DEEP.TXT"});
  const std::vector<std::uint8_t> program = ReadHostFile(tree_.Path("sfx"));
  EXPECT_TRUE(LooksLikeArj(program));
  const std::vector<Listed> listed = ReadAll(program, nullptr);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].member.name, "SUB/DEEP.TXT");
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Ok);
  EXPECT_FALSE(LooksLikeArj(std::vector<std::uint8_t>(program.begin(), program.begin() + 64)));
}

TEST_F(ArjArchives, ReportDamageWithItsReason) {
  const std::vector<std::uint8_t> good = Make("d.arj", {"-m1"}, {"REPEAT.TXT", "LARGE.TXT"});
  const std::size_t first = HeaderOf(good, "REPEAT.TXT");
  const std::size_t second = HeaderOf(good, "LARGE.TXT");
  const std::size_t data = first + 4 + (good[first + 2] | good[first + 3] << 8) + 4 + 2;

  std::vector<std::uint8_t> changed = good;
  const std::size_t packed = good[first + 16] | good[first + 17] << 8;
  changed[data + packed / 2] ^= 0x10;
  std::vector<Listed> listed = ReadAll(changed, nullptr);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Damaged);
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Ok);

  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + second + 500);
  std::string reason;
  listed = ReadAll(truncated, &reason);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Ok);
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Damaged);
  EXPECT_EQ(listed[1].result.reason, "the data ends early");
  EXPECT_NE(reason.find("ends early"), std::string::npos) << reason;

  std::vector<std::uint8_t> bad_header = good;
  bad_header[second + 12] ^= 0x01;
  listed = ReadAll(bad_header, &reason);
  EXPECT_EQ(listed.size(), 1u);
  EXPECT_EQ(reason, "a header whose CRC does not match at byte " + std::to_string(second));

  std::vector<std::uint8_t> bad_main = good;
  bad_main[10] ^= 0x01;
  listed = ReadAll(bad_main, &reason);
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(reason, "a header whose CRC does not match at byte 0");
}

TEST_F(ArjArchives, RecordHostileNamesAsTheyAreAndRefuseBombs) {
  WriteHostFile(tree_.Path("in/ab/c.txt"), "escape\r\n");
  std::vector<std::uint8_t> archive = Make("n.arj", {"-m1"}, {"ab/c.txt", "REPEAT.TXT"});
  std::size_t header = HeaderOf(archive, "ab/c.txt");
  const std::size_t name = header + 4 + archive[header + 4];
  std::copy_n("../c.txt", 8, archive.begin() + static_cast<long>(name));
  ResealHeader(archive, header);
  // REPEAT.TXT claims 3 GB from its few hundred packed bytes.
  header = HeaderOf(archive, "REPEAT.TXT");
  archive[header + 4 + 16 + 3] = 0xC0;
  ResealHeader(archive, header);

  const std::vector<Listed> listed = ReadAll(archive, nullptr);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].member.name, "../c.txt");
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Ok);
  EXPECT_EQ(listed[1].result.status, DecodeStatus::NotDecoded);
  EXPECT_NE(listed[1].result.reason.find("decompression bomb"), std::string::npos);
  EXPECT_TRUE(listed[1].bytes.empty());

  EXPECT_EQ(RefusedClaim(kBombFloorBytes, kBombFloorBytes / kBombRatio, 0), "");
  EXPECT_NE(RefusedClaim(kBombFloorBytes, kBombFloorBytes / kBombRatio - 1, 0), "");
  EXPECT_NE(RefusedClaim(1000, 1000, kMaxArchiveDecodedBytes - 999), "");
  EXPECT_EQ(RefusedClaim(1000, 1000, kMaxArchiveDecodedBytes - 1000), "");
}

}  // namespace
}  // namespace platform::archives
