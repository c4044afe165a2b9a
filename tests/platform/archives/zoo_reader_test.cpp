// The ZOO reader. No zoo archiver is packaged, so the archives here are put
// together from the format's layout, with the lh5 member's packed bytes and
// CRC-16 taken from what the real lha makes of the same file.
#include "platform/archives/zoo_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/archives/archive_crc.h"
#include "tests/support/archiver_runs.h"
#include "tests/support/host_tree.h"

namespace platform::archives {
namespace {

using testing_support::HostTree;
using testing_support::ReadHostFile;
using testing_support::RunArchiver;
using testing_support::WriteHostFile;

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t Get16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return Get16(bytes, at) | static_cast<std::uint32_t>(Get16(bytes, at + 2)) << 16;
}

struct ZooEntry {
  std::string short_name;
  std::string long_name;  // type 2 entries only
  std::string folder;
  int method = 0;
  std::vector<std::uint8_t> packed;
  std::uint32_t bytes = 0;
  std::uint16_t crc = 0;
  bool deleted = false;
};

// An archive of entries in order, each entry followed by its data, then the null entry.
std::vector<std::uint8_t> MakeZoo(const std::vector<ZooEntry>& entries) {
  std::vector<std::uint8_t> zoo(42, 0);
  const std::string text = "ZOO 2.10 Archive.\x1a";
  std::copy(text.begin(), text.end(), zoo.begin());
  Put32(zoo, 20, 0xFDC4A7DC);
  Put32(zoo, 24, 42);
  Put32(zoo, 28, static_cast<std::uint32_t>(-42));
  zoo[32] = 2;
  zoo[34] = 1;
  for (const ZooEntry& entry : entries) {
    const std::size_t at = zoo.size();
    const std::size_t variable = 2 + entry.long_name.size() + entry.folder.size() + 8;
    zoo.resize(at + 56 + variable, 0);
    Put32(zoo, at, 0xFDC4A7DC);
    zoo[at + 4] = 2;
    zoo[at + 5] = static_cast<std::uint8_t>(entry.method);
    const std::size_t data = zoo.size();
    Put32(zoo, at + 6, static_cast<std::uint32_t>(data + entry.packed.size()));
    Put32(zoo, at + 10, static_cast<std::uint32_t>(data));
    Put16(zoo, at + 14, (19 << 9) | (12 << 5) | 31);
    Put16(zoo, at + 16, (23 << 11) | (59 << 5) | 29);
    Put16(zoo, at + 18, entry.crc);
    Put32(zoo, at + 20, entry.bytes);
    Put32(zoo, at + 24, static_cast<std::uint32_t>(entry.packed.size()));
    zoo[at + 30] = entry.deleted ? 1 : 0;
    std::copy(entry.short_name.begin(), entry.short_name.end(), zoo.begin() + static_cast<long>(at + 38));
    Put16(zoo, at + 51, static_cast<unsigned>(variable));
    zoo[at + 53] = 127;
    zoo[at + 56] = static_cast<std::uint8_t>(entry.long_name.size());
    zoo[at + 57] = static_cast<std::uint8_t>(entry.folder.size());
    std::copy(entry.long_name.begin(), entry.long_name.end(), zoo.begin() + static_cast<long>(at + 58));
    std::copy(entry.folder.begin(), entry.folder.end(),
              zoo.begin() + static_cast<long>(at + 58 + entry.long_name.size()));
    zoo.insert(zoo.end(), entry.packed.begin(), entry.packed.end());
  }
  const std::size_t end = zoo.size();
  zoo.resize(end + 56, 0);
  Put32(zoo, end, 0xFDC4A7DC);
  zoo[end + 4] = 2;
  return zoo;
}

struct Listed {
  ArchiveMember member;
  DecodeResult result;
  std::vector<std::uint8_t> bytes;
};

std::vector<Listed> ReadAll(const std::vector<std::uint8_t>& archive, std::string& end_reason) {
  MemorySource source(archive);
  std::unique_ptr<ArchiveReader> reader = OpenZooArchive(source);
  std::vector<Listed> listed;
  Listed entry;
  while (reader != nullptr && reader->Next(entry.member, end_reason)) {
    entry.bytes.clear();
    entry.result = reader->Decode(entry.member, [&](std::span<const std::uint8_t> piece) {
      entry.bytes.insert(entry.bytes.end(), piece.begin(), piece.end());
      return true;
    });
    listed.push_back(entry);
  }
  return listed;
}

class ZooArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int line = 0; text_.size() < 100000; ++line)
      text_ += "Entry " + std::to_string(line * 7919 % 1013) + " of the catalogue\r\n";
    WriteHostFile(tree_.Path("in/TEXT.TXT"), text_);
    RunArchiver(tree_, "in", {"lha", "-ao5", "../text.lzh", "TEXT.TXT"});
    // lha's level 2 header: its size at 0, packed size at 7, original at 11, CRC-16 at 21.
    const std::vector<std::uint8_t> lzh = ReadHostFile(tree_.Path("text.lzh"));
    const std::size_t data = Get16(lzh, 0);
    lh5_.short_name = "TEXT.TXT";
    lh5_.method = 2;
    lh5_.packed.assign(lzh.begin() + static_cast<long>(data),
                       lzh.begin() + static_cast<long>(data + Get32(lzh, 7)));
    lh5_.bytes = Get32(lzh, 11);
    lh5_.crc = Get16(lzh, 21);

    stored_.short_name = "READ.ME";
    stored_.long_name = "Read me first.txt";
    stored_.folder = "docs/intro";
    const std::string readme = "read this first\r\n";
    stored_.packed.assign(readme.begin(), readme.end());
    stored_.bytes = static_cast<std::uint32_t>(readme.size());
    stored_.crc = Crc16(0, stored_.packed);
  }

  HostTree tree_;
  std::string text_;
  ZooEntry lh5_;
  ZooEntry stored_;
};

TEST_F(ZooArchives, ListEveryEntryAndDecodeStoredAndLh5Members) {
  ZooEntry lzw{"OLD.DAT", "", "", 1, {1, 2, 3, 4}, 100, 0x1234, false};
  ZooEntry gone{"GONE.TXT", "", "", 0, {'x'}, 1, 0, true};
  std::string reason = "unset";
  const std::vector<Listed> listed = ReadAll(MakeZoo({stored_, gone, lh5_, lzw}), reason);
  EXPECT_EQ(reason, "");
  ASSERT_EQ(listed.size(), 3u);

  EXPECT_EQ(listed[0].member.name, "docs/intro/Read me first.txt");
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Ok);
  EXPECT_EQ(std::string(listed[0].bytes.begin(), listed[0].bytes.end()), "read this first\r\n");
  EXPECT_EQ(listed[0].member.dos_date_time, (19u << 25 | 12u << 21 | 31u << 16 | 23u << 11 | 59u << 5 | 29u));

  EXPECT_EQ(listed[1].member.name, "TEXT.TXT");
  EXPECT_EQ(listed[1].member.method, "lh5");
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Ok) << listed[1].result.reason;
  EXPECT_EQ(std::string(listed[1].bytes.begin(), listed[1].bytes.end()), text_);
  EXPECT_EQ(listed[1].result.crc, lh5_.crc);

  EXPECT_EQ(listed[2].member.name, "OLD.DAT");
  EXPECT_EQ(listed[2].member.crc_kind, CrcKind::Crc16);
  EXPECT_EQ(listed[2].member.stored_crc, 0x1234u);
  EXPECT_EQ(listed[2].result.status, DecodeStatus::NotDecoded);
  EXPECT_EQ(listed[2].result.reason, "LZW");
}

TEST_F(ZooArchives, ReportDamageAndEndTheListingWithAReason) {
  std::vector<std::uint8_t> zoo = MakeZoo({stored_, lh5_});
  std::string reason;

  std::vector<std::uint8_t> changed = zoo;
  changed[Get32(zoo, 42 + 10)] ^= 0x01;  // the stored member's first byte
  std::vector<Listed> listed = ReadAll(changed, reason);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Damaged);
  EXPECT_EQ(listed[0].result.reason, "the CRC-16 does not match");
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Ok);

  const std::size_t second = Get32(zoo, 42 + 6);
  std::vector<std::uint8_t> truncated(zoo.begin(), zoo.begin() + static_cast<long>(second + 56 + 200));
  listed = ReadAll(truncated, reason);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Damaged);
  EXPECT_EQ(reason, "the archive ends early at byte " + std::to_string(Get32(zoo, second + 6)));

  std::vector<std::uint8_t> looped = zoo;
  Put32(looped, second + 6, 42);
  listed = ReadAll(looped, reason);
  EXPECT_EQ(listed.size(), 1u);
  EXPECT_EQ(reason, "a directory entry that points back at byte " + std::to_string(second));

  std::vector<std::uint8_t> bad_header = zoo;
  Put32(bad_header, 28, 0);
  listed = ReadAll(bad_header, reason);
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(reason, "a damaged archive header at byte 0");
  EXPECT_FALSE(LooksLikeZoo(std::vector<std::uint8_t>(zoo.begin(), zoo.begin() + 20)));
}

}  // namespace
}  // namespace platform::archives
