// The ZIP reader against archives zip and 7z make, read back by unzip.
#include "platform/archives/zip_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

std::uint32_t Le32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void Put32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Where the first record with signature sig naming name starts.
std::size_t RecordOf(const std::vector<std::uint8_t>& zip, std::uint32_t signature,
                     const std::string& name) {
  for (std::size_t at = 0; at + 4 <= zip.size(); ++at) {
    if (Le32At(zip, at) != signature)
      continue;
    const std::size_t name_at = signature == 0x02014B50 ? at + 46 : at + 30;
    if (name_at + name.size() <= zip.size() &&
        std::equal(name.begin(), name.end(), zip.begin() + static_cast<long>(name_at)))
      return at;
  }
  ADD_FAILURE() << "no record for " << name;
  return 0;
}

std::vector<ListedMember> ListZip(const std::vector<std::uint8_t>& zip,
                                  std::string* end_reason = nullptr) {
  MemorySource source(zip);
  const auto reader = OpenZipArchive(source);
  EXPECT_NE(reader, nullptr);
  return ListAndDecode(reader.get(), end_reason);
}

class ZipArchives : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::SampleInput(tree_, "in"); }

  // Runs argv in in/ with out (relative to the tree) and the files after it.
  std::vector<std::uint8_t> Make(const std::string& out, std::vector<std::string> argv,
                                 const std::vector<std::string>& files = kFiles) {
    argv.push_back("../" + out);
    argv.insert(argv.end(), files.begin(), files.end());
    RunArchiver(tree_, "in", argv);
    return ReadHostFile(tree_.Path(out));
  }

  HostTree tree_;
};

TEST_F(ZipArchives, DecodeEveryMemberToWhatUnzipExtracts) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    const char* method;
  };
  const std::vector<Case> cases = {
      {"stored.zip", {"zip", "-q", "-0"}, "stored"},
      {"deflated.zip", {"zip", "-q", "-9"}, "deflated"},
      {"zip64.zip", {"zip", "-q", "-fz"}, "deflated"},
      {"seven.zip", {"7z", "a", "-tzip", "-mm=Deflate", "-bd"}, "deflated"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::vector<std::uint8_t> zip = Make(test.name, test.argv);
    const std::string out = std::string("x-") + test.name;
    RunArchiver(tree_, out, {"unzip", "-q", "../" + std::string(test.name)});
    std::string end_reason = "unset";
    const std::vector<ListedMember> listed = ListZip(zip, &end_reason);
    EXPECT_EQ(end_reason, "");
    ASSERT_EQ(listed.size(), kFiles.size());
    for (const ListedMember& entry : listed) {
      SCOPED_TRACE(entry.member.name);
      const std::vector<std::uint8_t> extracted =
          ReadHostFile(tree_.Path(out + "/" + entry.member.name));
      EXPECT_EQ(entry.result.status, DecodeStatus::Ok) << entry.result.reason;
      EXPECT_EQ(entry.member.bytes, extracted.size());
      EXPECT_TRUE(entry.bytes == extracted);
      EXPECT_EQ(entry.member.crc_kind, CrcKind::Crc32);
      EXPECT_EQ(entry.result.crc, entry.member.stored_crc);
      EXPECT_EQ(entry.member.dos_date_time,
                (19u << 25 | 12u << 21 | 31u << 16 | 23u << 11 | 59u << 5 | 29u));
      if (entry.member.name == "REPEAT.TXT" || entry.member.name == "LARGE.TXT") {
        EXPECT_EQ(entry.member.method, test.method);
      }
    }
    EXPECT_TRUE(std::find_if(listed.begin(), listed.end(), [](const ListedMember& entry) {
                  return entry.member.name == "SUB/DEEP.TXT";
                }) != listed.end());
  }
}

TEST_F(ZipArchives, ListWhatIsNotDecodedWithItsStoredCrc) {
  const std::vector<std::uint8_t> plain = Make("plain.zip", {"zip", "-q", "-9"}, {"REPEAT.TXT"});
  const std::uint32_t crc = ListZip(plain)[0].member.stored_crc;
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    const char* method;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"encrypted.zip", {"zip", "-q", "-e", "-P", "secret"}, "deflated", "encrypted"},
      {"deflate64.zip",
       {"7z", "a", "-tzip", "-mm=Deflate64", "-bd"},
       "deflate64",
       kDecodedByLibarchive},
      {"bzip2.zip", {"7z", "a", "-tzip", "-mm=BZip2", "-bd"}, "bzip2", kDecodedByLibarchive},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::vector<ListedMember> listed = ListZip(Make(test.name, test.argv, {"REPEAT.TXT"}));
    ASSERT_EQ(listed.size(), 1u);
    const ListedMember& entry = listed[0];
    EXPECT_EQ(entry.member.name, "REPEAT.TXT");
    EXPECT_EQ(entry.member.bytes, 50000u);
    EXPECT_EQ(entry.member.method, test.method);
    EXPECT_EQ(entry.member.stored_crc, crc);
    EXPECT_FALSE(entry.member.decodable);
    EXPECT_NE(entry.member.note.find(test.reason), std::string::npos) << entry.member.note;
    EXPECT_EQ(entry.result.status, DecodeStatus::NotDecoded);
    EXPECT_EQ(entry.result.reason, test.reason);
    EXPECT_EQ(entry.result.bytes_out, 0u);
  }
}

TEST_F(ZipArchives, ListFoldersAndNamesAsStored) {
  // A member in ZZ/ renamed ../ in both its headers: recorded as it is.
  std::vector<std::uint8_t> zip = Make("tree.zip", {"zip", "-q", "-r"}, {"SUB", "REPEAT.TXT"});
  for (const std::uint32_t signature : {0x04034B50u, 0x02014B50u}) {
    const std::size_t at = RecordOf(zip, signature, "SUB/DEEP.TXT");
    const std::size_t name_at = at + (signature == 0x02014B50 ? 46 : 30);
    zip[name_at] = '.';
    zip[name_at + 1] = '.';
    zip[name_at + 2] = '/';
    zip[name_at + 3] = 'X';  // "../XDEEP.TXT"
  }
  const std::vector<ListedMember> listed = ListZip(zip);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].member.name, "SUB/");
  EXPECT_EQ(listed[0].member.note, "a directory");
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Ok);
  EXPECT_EQ(listed[1].member.name, "../XDEEP.TXT");
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Ok);
  EXPECT_EQ(std::string(listed[1].bytes.begin(), listed[1].bytes.end()), "deep inside\r\n");
}

TEST_F(ZipArchives, ReportDamageAndEndTheListingWithAReason) {
  const std::vector<std::uint8_t> zip =
      Make("d.zip", {"zip", "-q", "-0"}, {"REPEAT.TXT", "RANDOM.BIN"});
  const std::size_t local = RecordOf(zip, 0x04034B50, "REPEAT.TXT");
  const std::size_t central = RecordOf(zip, 0x02014B50, "RANDOM.BIN");

  std::vector<std::uint8_t> bad_crc = zip;
  bad_crc[local + 30 + 10 + 100] ^= 0x01;
  std::vector<ListedMember> listed = ListZip(bad_crc);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Damaged);
  EXPECT_EQ(listed[0].result.reason, "the CRC-32 does not match");
  EXPECT_EQ(listed[0].result.bytes_out, 50000u);
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Ok);

  std::vector<std::uint8_t> bad_local = zip;
  bad_local[local] = 'X';
  listed = ListZip(bad_local);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Damaged);
  EXPECT_EQ(listed[0].result.reason, "a damaged local header");

  std::vector<std::uint8_t> bad_central = zip;
  bad_central[central] = 'X';
  std::string end_reason;
  listed = ListZip(bad_central, &end_reason);
  EXPECT_EQ(listed.size(), 1u);
  EXPECT_EQ(end_reason, "a damaged central directory entry at byte " + std::to_string(central));

  // Cut inside the second member's data: no end record is left.
  const std::vector<std::uint8_t> cut(zip.begin(), zip.begin() + static_cast<long>(central - 100));
  MemorySource source(cut);
  const auto reader = OpenZipArchive(source);
  ASSERT_NE(reader, nullptr);
  listed = ListAndDecode(reader.get(), &end_reason);
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(end_reason, "no end-of-central-directory record: the archive is cut short");
}

TEST_F(ZipArchives, StopADecompressionBombByItsClaimAndByWhatItDecodes) {
  WriteHostFile(tree_.Path("in/ZEROS.BIN"), std::string(10 << 20, '\0'));
  const std::vector<std::uint8_t> zip = Make("bomb.zip", {"zip", "-q", "-9"}, {"ZEROS.BIN"});
  const std::size_t central = RecordOf(zip, 0x02014B50, "ZEROS.BIN");

  std::vector<std::uint8_t> small_claim = zip;
  Put32At(small_claim, central + 24, 1000);
  std::vector<ListedMember> listed = ListZip(small_claim);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Damaged);
  EXPECT_EQ(listed[0].result.reason, "decodes past its stated 1000 bytes");
  EXPECT_EQ(listed[0].bytes.size(), 1000u);

  std::vector<std::uint8_t> huge_claim = zip;
  Put32At(huge_claim, central + 24, 0xF0000000);
  listed = ListZip(huge_claim);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].result.status, DecodeStatus::NotDecoded);
  EXPECT_NE(listed[0].result.reason.find("decompression bomb"), std::string::npos)
      << listed[0].result.reason;
  EXPECT_TRUE(listed[0].bytes.empty());
}

TEST_F(ZipArchives, ReadASelfExtractorWithItsOffsetsFixedOrNot) {
  const std::vector<std::uint8_t> zip =
      Make("inner.zip", {"zip", "-q", "-9"}, {"REPEAT.TXT", "SUB/DEEP.TXT"});
  std::string stub = "MZ" + testing_support::NoiseBytes(3000, 5);
  WriteHostFile(tree_.Path("sfx.exe"), stub + std::string(zip.begin(), zip.end()));
  const std::vector<std::uint8_t> unfixed = ReadHostFile(tree_.Path("sfx.exe"));
  RunArchiver(tree_, "", {"zip", "-q", "-A", "sfx.exe"});
  const std::vector<std::uint8_t> fixed = ReadHostFile(tree_.Path("sfx.exe"));
  ASSERT_NE(Le32At(fixed, fixed.size() - 6), Le32At(unfixed, unfixed.size() - 6));
  for (const auto* sfx : {&unfixed, &fixed}) {
    MemorySource source(*sfx);
    EXPECT_TRUE(LooksLikeZip(source));
    const std::vector<ListedMember> listed = ListZip(*sfx);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].result.status, DecodeStatus::Ok) << listed[0].result.reason;
    EXPECT_EQ(listed[0].bytes.size(), 50000u);
    EXPECT_EQ(listed[1].result.status, DecodeStatus::Ok) << listed[1].result.reason;
  }
  const std::vector<std::uint8_t> noise(4000, 'M');
  MemorySource none(noise);
  EXPECT_FALSE(LooksLikeZip(none));
  EXPECT_EQ(OpenZipArchive(none), nullptr);
}

TEST(ZipImplode, DecodeTheImplodedFixtureThroughTheReader) {
  const char* source_dir = std::getenv("VORN_SOURCE_DIR");
  const std::vector<std::uint8_t> zip =
      ReadHostFile(std::string(source_dir != nullptr ? source_dir : ".") +
                   "/tests/platform/archives/fixtures/implode-4k-two-trees.zip");
  const std::vector<ListedMember> listed = ListZip(zip);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].member.name, "I.BIN");
  EXPECT_EQ(listed[0].member.method, "imploded");
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Ok) << listed[0].result.reason;
  EXPECT_EQ(listed[0].bytes.size(), 2048u);
  EXPECT_EQ(listed[0].result.crc, 0x8314DDD9u);
}

}  // namespace
}  // namespace platform::archives
