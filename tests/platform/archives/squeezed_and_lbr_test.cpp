// Squeezed files (wrapped around squeezed data the arc tool makes) and LBR
// libraries (laid out byte by byte as their format describes them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/archives/archive_crc.h"
#include "platform/archives/lbr_reader.h"
#include "platform/archives/squeezed_file.h"
#include "tests/support/archiver_runs.h"

namespace platform::archives {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Le16Text(unsigned value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}

using Listed = testing_support::ListedMember;

std::vector<Listed> ListAndDecode(ArchiveReader& reader, std::string& reason) {
  return testing_support::ListAndDecode(&reader, &reason);
}

class SqueezedFile : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= 20000; ++i)
      original_ += std::to_string(i) + "\n";
    testing_support::HostTree tree;
    const std::vector<std::uint8_t> made = testing_support::ReadHostFile(
        testing_support::MakeArc(tree, "s.arc", {{"count.txt", original_}}, "q"));
    const std::string archive(made.begin(), made.end());
    ASSERT_EQ(archive[1], 4) << "the tool squeezes it";
    const std::size_t packed = static_cast<unsigned char>(archive[15]) |
                               static_cast<unsigned char>(archive[16]) << 8 |
                               static_cast<unsigned char>(archive[17]) << 16;
    unsigned sum = 0;
    for (const char c : original_)
      sum += static_cast<unsigned char>(c);
    file_ = "\x76\xFF" + Le16Text(sum & 0xFFFF) + std::string("COUNT.TXT\0", 10) +
            archive.substr(29, packed);
  }

  Listed Decoded(const std::string& file, std::string& reason) {
    MemorySource source(Bytes(file));
    std::unique_ptr<ArchiveReader> reader = OpenSqueezedFile(source);
    EXPECT_EQ(reader->Format(), "squeezed");
    std::vector<Listed> listed = ListAndDecode(*reader, reason);
    EXPECT_EQ(listed.size(), 1u);
    return listed.empty() ? Listed{} : listed[0];
  }

  std::string original_;
  std::string file_;
};

TEST_F(SqueezedFile, DecodesByTheSqueezeDecoderAndChecksItsSum) {
  EXPECT_TRUE(LooksLikeSqueezed(Bytes(file_)));
  std::string reason;
  Listed one = Decoded(file_, reason);
  EXPECT_EQ(reason, "");
  EXPECT_EQ(one.member.name, "COUNT.TXT");
  EXPECT_EQ(one.member.crc_kind, CrcKind::Sum16);
  EXPECT_EQ(one.result.status, DecodeStatus::Ok) << one.result.reason;
  EXPECT_TRUE(one.Text() == original_);

  std::string changed = file_;
  changed[2] ^= 0x01;
  one = Decoded(changed, reason);
  EXPECT_EQ(one.result.status, DecodeStatus::Damaged);
  EXPECT_NE(one.result.reason.find("checksum"), std::string::npos);

  one = Decoded(file_.substr(0, file_.size() / 2), reason);
  EXPECT_EQ(one.result.status, DecodeStatus::Damaged);
}

TEST_F(SqueezedFile, AHeaderThatDoesNotFitListsNothing) {
  EXPECT_FALSE(LooksLikeSqueezed(Bytes(std::string("\x76\xFF\x00\x00", 4))));
  EXPECT_FALSE(LooksLikeSqueezed(Bytes(std::string("\x76\xFE\x00\x00X\0", 6))));
  std::string reason;
  const std::string unended = "\x76\xFF\x01\x02" + std::string(300, 'A');
  MemorySource source(Bytes(unended));
  std::unique_ptr<ArchiveReader> reader = OpenSqueezedFile(source);
  ArchiveMember member;
  EXPECT_FALSE(reader->Next(member, reason));
  EXPECT_EQ(reason, "the original name is not ended");

  std::string bad_tree = file_;
  bad_tree.replace(14, 2, Le16Text(300));
  const Listed one = Decoded(bad_tree, reason);
  EXPECT_EQ(one.result.status, DecodeStatus::Damaged);
  EXPECT_EQ(one.result.reason, "a code tree of 300 nodes");
}

// One directory entry: status, 8+3 name, first sector, sectors, CRC,
// created and changed days, created and changed times, unused bytes.
std::string Entry(std::uint8_t status, const std::string& name11, unsigned index,
                  unsigned sectors, unsigned crc, unsigned changed_day, unsigned changed_time,
                  unsigned pad) {
  std::string entry = std::string(1, static_cast<char>(status)) + name11 + Le16Text(index) +
                      Le16Text(sectors) + Le16Text(crc) + Le16Text(0) + Le16Text(changed_day) +
                      Le16Text(0) + Le16Text(changed_time) +
                      std::string(1, static_cast<char>(pad)) + std::string(5, '\0');
  return entry;
}

std::string Sector(const std::string& data) {
  return data + std::string((128 - data.size() % 128) % 128, '\x1A');
}

unsigned CcittOf(const std::string& bytes) {
  return CrcCcitt(0, Bytes(bytes));
}

// A directory of one sector, then HELLO.TXT (one sector, CRC kept) and
// DATA (two full sectors, no CRC), a deleted entry between them.
std::string Library(bool directory_crc) {
  const std::string hello = Sector("hello, world\n");
  std::string data(256, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i);
  std::string directory = Entry(0, std::string(11, ' '), 0, 1, 0, 0, 0, 0) +
                          Entry(0, "HELLO   TXT", 1, 1, CcittOf(hello), 3000, 0x7A3C, 115) +
                          Entry(0xFE, "GONE    TXT", 2, 1, 0, 0, 0, 0) +
                          Entry(0, "DATA       ", 2, 2, 0, 731, 0, 0);
  if (directory_crc)
    directory.replace(16, 2, Le16Text(CcittOf(directory)));
  return directory + hello + data;
}

TEST(LbrLibrary, ListsItsDirectoryAndChecksTheCrcsItHolds) {
  EXPECT_EQ(CrcCcitt(0, Bytes("123456789")), 0x31C3);
  const std::string library = Library(true);
  EXPECT_TRUE(LooksLikeLbr(Bytes(library)));
  MemorySource source(Bytes(library));
  std::unique_ptr<ArchiveReader> reader = OpenLbrArchive(source);
  EXPECT_EQ(reader->Format(), "LBR");
  std::string reason;
  const std::vector<Listed> listed = ListAndDecode(*reader, reason);
  EXPECT_EQ(reason, "");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].member.name, "HELLO.TXT");
  EXPECT_EQ(listed[0].member.bytes, 13u);
  EXPECT_EQ(listed[0].Text(), "hello, world\n");
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Ok) << listed[0].result.reason;
  // 19 March 1986, 15:17:56.
  EXPECT_EQ(listed[0].member.dos_date_time, (6u << 9 | 3u << 5 | 19u) << 16 | 0x7A3Cu);
  EXPECT_EQ(listed[1].member.name, "DATA");
  EXPECT_EQ(listed[1].member.bytes, 256u);
  EXPECT_EQ(listed[1].member.dos_date_time, (1u << 5 | 1u) << 16);
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Ok);
  EXPECT_EQ(listed[1].bytes.size(), 256u);
}

TEST(LbrLibrary, DamageIsToldWithItsReason) {
  std::string changed = Library(false);
  changed[128 + 3] ^= 0x20;
  MemorySource source(Bytes(changed));
  std::string reason;
  std::vector<Listed> listed = ListAndDecode(*OpenLbrArchive(source), reason);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Damaged);
  EXPECT_NE(listed[0].result.reason.find("does not match"), std::string::npos);

  const std::string cut = Library(false).substr(0, 128 + 128 + 100);
  MemorySource cut_source(Bytes(cut));
  listed = ListAndDecode(*OpenLbrArchive(cut_source), reason);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Damaged);
  EXPECT_EQ(listed[1].result.reason, "the data ends early");

  std::string bad_directory = Library(true);
  bad_directory[40] ^= 0x01;
  MemorySource bad_source(Bytes(bad_directory));
  listed = ListAndDecode(*OpenLbrArchive(bad_source), reason);
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_NE(reason.find("directory's CRC"), std::string::npos);

  EXPECT_FALSE(LooksLikeLbr(Bytes(std::string(32, ' '))));
}

}  // namespace
}  // namespace platform::archives
