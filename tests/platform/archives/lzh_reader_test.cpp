// The LZH reader against archives lha makes, read back by lha itself.
#include "platform/archives/lzh_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/archives/archive_crc.h"
#include "tests/support/archiver_runs.h"
#include "tests/support/host_tree.h"

namespace platform::archives {
namespace {

using testing_support::HostTree;
using testing_support::ListAndDecode;
using testing_support::ListedMember;
using testing_support::ReadHostFile;
using testing_support::RunArchiver;
using testing_support::WriteHostFile;

const std::vector<std::string>& kFiles = testing_support::kSampleFiles;

std::vector<ListedMember> ListLzh(const std::vector<std::uint8_t>& archive,
                                  std::string* end_reason = nullptr) {
  MemorySource source(archive);
  const auto reader = OpenLzhArchive(source);
  EXPECT_NE(reader, nullptr);
  return ListAndDecode(reader.get(), end_reason);
}

class LzhArchives : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::SampleInput(tree_, "in"); }

  // lha's command (a, a0, ao7 ...) on out with the files.
  std::vector<std::uint8_t> Make(const std::string& out, const std::string& command,
                                 const std::vector<std::string>& files = kFiles) {
    std::vector<std::string> argv = {"lha", command, "../" + out};
    argv.insert(argv.end(), files.begin(), files.end());
    RunArchiver(tree_, "in", argv);
    return ReadHostFile(tree_.Path(out));
  }

  HostTree tree_;
};

TEST_F(LzhArchives, DecodeEveryMethodAndLevelToWhatLhaExtracts) {
  struct Case {
    const char* command;  // header level and method
    const char* method;   // of REPEAT.TXT
  };
  const std::vector<Case> cases = {
      {"a0", "-lh5-"},  {"a1", "-lh5-"},  {"a", "-lh5-"},   {"a0o6", "-lh6-"}, {"a1o7", "-lh7-"},
      {"ao6", "-lh6-"}, {"ao7", "-lh7-"}, {"az0", "-lh0-"}, {"az1", "-lh0-"},  {"az", "-lh0-"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.command);
    const std::string name = std::string(test.command) + ".lzh";
    const std::vector<std::uint8_t> archive = Make(name, test.command);
    const std::string out = std::string("x-") + test.command;
    RunArchiver(tree_, out, {"lha", "x", "../" + name});
    std::string end_reason = "unset";
    const std::vector<ListedMember> listed = ListLzh(archive, &end_reason);
    EXPECT_EQ(end_reason, "");
    ASSERT_EQ(listed.size(), kFiles.size());
    for (const ListedMember& entry : listed) {
      SCOPED_TRACE(entry.member.name);
      std::string path = entry.member.name;
      std::replace(path.begin(), path.end(), '\\', '/');
      const std::vector<std::uint8_t> extracted = ReadHostFile(tree_.Path(out + "/" + path));
      EXPECT_EQ(entry.result.status, DecodeStatus::Ok) << entry.result.reason;
      EXPECT_EQ(entry.member.bytes, extracted.size());
      EXPECT_TRUE(entry.bytes == extracted);
      EXPECT_EQ(entry.member.crc_kind, CrcKind::Crc16);
      EXPECT_EQ(entry.result.crc, entry.member.stored_crc);
      EXPECT_EQ(entry.member.dos_date_time,
                (19u << 25 | 12u << 21 | 31u << 16 | 23u << 11 | 59u << 5 | 29u));
    }
    EXPECT_EQ(listed[0].member.method, test.method);
    EXPECT_EQ(listed[4].member.name, "SUB\\DEEP.TXT");
  }
}

TEST_F(LzhArchives, ReportDamageAndListOtherMethods) {
  // Level 0: the header is its size byte plus 2, its checksum the sum of those bytes.
  const std::vector<std::uint8_t> archive = Make("d.lzh", "az0", {"REPEAT.TXT", "SUB/DEEP.TXT"});
  const std::size_t second = archive[0] + 2u + 50000u;

  std::vector<std::uint8_t> bad_crc = archive;
  bad_crc[archive[0] + 2u + 100] ^= 0x01;
  std::vector<ListedMember> listed = ListLzh(bad_crc);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Damaged);
  EXPECT_EQ(listed[0].result.reason, "the CRC-16 does not match");
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Ok);

  std::vector<std::uint8_t> bad_header = archive;
  bad_header[second + 10] ^= 0x01;
  std::string end_reason;
  listed = ListLzh(bad_header, &end_reason);
  EXPECT_EQ(listed.size(), 1u);
  EXPECT_EQ(end_reason, "a header whose checksum does not match at byte " + std::to_string(second));

  const std::vector<std::uint8_t> cut(archive.begin(), archive.begin() + 3000);
  listed = ListLzh(cut, &end_reason);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Damaged);
  EXPECT_EQ(listed[0].result.reason, "the data ends early");

  // -lh0- renamed -lh1- (the checksum set again): listed, not decoded.
  std::vector<std::uint8_t> other = archive;
  other[5] = '1';
  other[1] = static_cast<std::uint8_t>(other[1] + '1' - '0');
  listed = ListLzh(other);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].member.method, "-lh1-");
  EXPECT_FALSE(listed[0].member.decodable);
  EXPECT_EQ(listed[0].result.status, DecodeStatus::NotDecoded);
  EXPECT_EQ(listed[0].result.reason, "-lh1-");
}

TEST_F(LzhArchives, ReadASelfExtractorFromItsFirstSoundHeader) {
  const std::vector<std::uint8_t> archive = Make("in.lzh", "a", {"REPEAT.TXT", "SUB/DEEP.TXT"});
  // A stub that names a method in its text before the real header.
  std::string stub = "MZ" + testing_support::NoiseBytes(2000, 3) + "uses -lh5- inside" +
                     testing_support::NoiseBytes(500, 4);
  std::vector<std::uint8_t> sfx(stub.begin(), stub.end());
  sfx.insert(sfx.end(), archive.begin(), archive.end());
  const std::vector<ListedMember> listed = ListLzh(sfx);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].member.name, "REPEAT.TXT");
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Ok) << listed[0].result.reason;
  EXPECT_GT(listed[0].member.data_offset, stub.size());
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Ok) << listed[1].result.reason;
  EXPECT_TRUE(LooksLikeLzh(archive));
  EXPECT_FALSE(LooksLikeLzh(sfx));
}

}  // namespace
}  // namespace platform::archives
