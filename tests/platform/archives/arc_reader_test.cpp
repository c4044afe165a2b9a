// The ARC reader against archives the real arc tool makes, and against
// those archives damaged a byte at a time.
#include "platform/archives/arc_reader.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/archiver_runs.h"

namespace platform::archives {
namespace {

using testing_support::ArcFile;
using testing_support::HostTree;
using testing_support::NoiseBytes;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// "1\n2\n...": arc squeezes these when told to squash.
std::string Counting(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += std::to_string(i) + "\n";
  return text;
}

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += std::to_string(i * 7919 % 100003) + " line of catalogue text\n";
  return text;
}

using Listed = testing_support::ListedMember;

// Every member of archive with what Decode gave for it; reason: why the listing ended.
std::vector<Listed> ListAndDecode(const std::string& archive, std::string& reason,
                                  std::string* format = nullptr) {
  MemorySource source(Bytes(archive));
  std::unique_ptr<ArchiveReader> reader = OpenArcArchive(source);
  if (format != nullptr)
    *format = reader->Format();
  return testing_support::ListAndDecode(reader.get(), &reason);
}

// Offset of the header of the member named name in archive.
std::size_t HeaderOf(const std::string& archive, const std::string& name) {
  const std::size_t at = archive.find(name + '\0');
  EXPECT_NE(at, std::string::npos);
  return at - 2;
}

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<char>(value >> (8 * i));
}

TEST(ArcReader, DecodesEveryMethodTheToolMakesAsTheToolExtractsIt) {
  HostTree tree;
  const std::string runs = NoiseBytes(1500, 1) + std::string(400, '\0') + NoiseBytes(1500, 2) +
                           std::string(20, '\x90') + "x\x90";
  const struct {
    const char* options;
    std::vector<ArcFile> files;
  } archives[] = {
      {"",
       {{"rep.txt", std::string(200 * 17, 'h')},
        {"noise.bin", NoiseBytes(3000, 3)},
        {"empty.txt", ""},
        {"tiny.txt", "the quick brown fox\n"},
        {"runs.bin", runs},
        {"large.txt", Lines(40000) + NoiseBytes(20000, 4) + Lines(20000)}}},
      {"q", {{"count.txt", Counting(20000)}, {"rep.txt", Lines(300) + Lines(300)}}},
      {"s", {{"text.txt", Lines(100)}}},
  };
  std::set<std::uint32_t> methods;
  for (const auto& made : archives) {
    SCOPED_TRACE(std::string("arc a") + made.options);
    const std::string path = MakeArc(tree, "t.arc", made.files, made.options);
    const std::string archive = Text(testing_support::ReadHostFile(path));
    std::string reason;
    std::string format;
    const std::vector<Listed> listed = ListAndDecode(archive, reason, &format);
    EXPECT_EQ(format, "ARC");
    EXPECT_EQ(reason, "");
    ASSERT_EQ(listed.size(), made.files.size());
    for (const Listed& entry : listed) {
      SCOPED_TRACE(entry.member.name + " " + entry.member.method);
      methods.insert(entry.member.method_code);
      const std::string extracted = testing_support::ExtractWithArc(path, entry.member.name);
      EXPECT_EQ(entry.result.status, DecodeStatus::Ok) << entry.result.reason;
      EXPECT_EQ(entry.member.bytes, extracted.size());
      EXPECT_TRUE(entry.Text() == extracted);
      EXPECT_EQ(entry.result.crc, entry.member.stored_crc);
      EXPECT_EQ(entry.member.crc_kind, CrcKind::Crc16);
      EXPECT_TRUE(entry.member.decodable);
      EXPECT_NE(entry.member.dos_date_time, 0u);
    }
    std::remove(path.c_str());
  }
  EXPECT_EQ(methods, (std::set<std::uint32_t>{2, 3, 4, 8, 9}));
}

class ArcDamage : public testing::Test {
 protected:
  void SetUp() override {
    const std::string path = MakeArc(tree_, "d.arc",
                                     {{"a.txt", Lines(50)},
                                      {"b.bin", NoiseBytes(500, 5)},
                                      {"z.bin", std::string(20000, '\0')}});
    archive_ = Text(testing_support::ReadHostFile(path));
  }

  HostTree tree_;
  std::string archive_;
};

TEST_F(ArcDamage, AChangedByteOrAnEarlyEndIsDamageWithItsReason) {
  std::string changed = archive_;
  changed[HeaderOf(changed, "b.bin") + 29 + 100] ^= 0x01;
  std::string reason;
  std::vector<Listed> listed = ListAndDecode(changed, reason);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Ok);
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Damaged);
  EXPECT_NE(listed[1].result.reason.find("does not match"), std::string::npos);

  std::string cut = archive_.substr(0, HeaderOf(archive_, "b.bin") + 29 + 200);
  listed = ListAndDecode(cut, reason);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Damaged);
  EXPECT_EQ(listed[1].result.reason, "the data ends early");
  EXPECT_EQ(listed[1].result.bytes_out, 200u);
  EXPECT_EQ(reason, "the archive ends inside its last member's data");

  listed = ListAndDecode(archive_.substr(0, HeaderOf(archive_, "b.bin") + 10), reason);
  EXPECT_EQ(listed.size(), 1u);
  EXPECT_NE(reason.find("ends inside a member header"), std::string::npos);

  changed = archive_;
  changed[HeaderOf(changed, "b.bin")] = 'X';
  listed = ListAndDecode(changed, reason);
  EXPECT_EQ(listed.size(), 1u);
  EXPECT_EQ(reason, "no member header at byte " + std::to_string(HeaderOf(archive_, "b.bin")));
}

TEST_F(ArcDamage, NamesAreKeptAsStored) {
  std::string changed = archive_;
  const std::string name = "..\\C:\\/EVIL";
  changed.replace(HeaderOf(changed, "a.txt") + 2, name.size() + 1, name + '\0');
  std::string reason;
  const std::vector<Listed> listed = ListAndDecode(changed, reason);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].member.name, name);
  EXPECT_EQ(listed[0].result.status, DecodeStatus::Ok);
}

TEST_F(ArcDamage, SizesClaimedAgainstWhatDecodesStopABomb) {
  const std::size_t header = HeaderOf(archive_, "z.bin");
  ASSERT_EQ(archive_[header + 1], 8) << "zeros are crunched";
  std::string reason;

  std::string understated = archive_;
  PutLe32(understated, header + 25, 100);
  std::vector<Listed> listed = ListAndDecode(understated, reason);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[2].result.status, DecodeStatus::Damaged);
  EXPECT_EQ(listed[2].result.reason, "decodes past its stated 100 bytes");
  EXPECT_EQ(listed[2].result.bytes_out, 100u);

  std::string overstated = archive_;
  PutLe32(overstated, header + 25, 0xFFFFFFF0u);
  listed = ListAndDecode(overstated, reason);
  EXPECT_EQ(listed[2].result.status, DecodeStatus::Damaged);
  EXPECT_NE(listed[2].result.reason.find("more than crunched can make"), std::string::npos);
  EXPECT_EQ(listed[2].result.bytes_out, 0u);

  std::string stored_short = archive_;
  PutLe32(stored_short, HeaderOf(archive_, "b.bin") + 25, 499);
  listed = ListAndDecode(stored_short, reason);
  EXPECT_EQ(listed[1].result.status, DecodeStatus::Damaged);
}

TEST_F(ArcDamage, MethodsNotDecodedAreListedWithTheirCrcAndNoDamage) {
  for (const int method : {5, 6, 7, 10, 11, 40}) {
    SCOPED_TRACE(method);
    std::string changed = archive_;
    changed[HeaderOf(changed, "a.txt") + 1] = static_cast<char>(method);
    std::string reason;
    std::string format;
    const std::vector<Listed> listed = ListAndDecode(changed, reason, &format);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(format, method == 10 || method == 11 ? "PAK" : "ARC");
    EXPECT_FALSE(listed[0].member.decodable);
    EXPECT_EQ(listed[0].result.status, DecodeStatus::NotDecoded);
    EXPECT_EQ(listed[0].member.stored_crc, ListAndDecode(archive_, reason)[0].member.stored_crc);
    EXPECT_EQ(listed[1].result.status, DecodeStatus::Ok);
  }
}

TEST_F(ArcDamage, PakRecordsAfterTheEndMarkAreLeftAlone) {
  const std::string pak = archive_ + std::string("\xFE\x01\x00\x00\x05\x00\x00\x00hello\xFE\x00", 15);
  std::string reason;
  std::string format;
  const std::vector<Listed> listed = ListAndDecode(pak, reason, &format);
  EXPECT_EQ(format, "PAK");
  EXPECT_EQ(listed.size(), 3u);
  EXPECT_EQ(reason, "");
}

TEST_F(ArcDamage, MembersPastTheBoundEndTheListing) {
  const std::size_t first = HeaderOf(archive_, "b.bin");
  const std::string member = archive_.substr(first, HeaderOf(archive_, "z.bin") - first);
  std::string many;
  for (int i = 0; i < 65537; ++i)
    many += member;
  many += std::string("\x1A\x00", 2);
  MemorySource source(Bytes(many));
  std::unique_ptr<ArchiveReader> reader = OpenArcArchive(source);
  ArchiveMember listed;
  std::string reason;
  int count = 0;
  while (reader->Next(listed, reason))
    ++count;
  EXPECT_EQ(count, 65536);
  EXPECT_EQ(reason, "more than 65536 members");
}

TEST(ArcReader, KnowsItsOwnHeads) {
  EXPECT_TRUE(LooksLikeArc(Bytes(std::string("\x1A\x08" "A.TXT\0\0\0\0\0\0\0\0xx", 17))));
  EXPECT_TRUE(LooksLikeArc(Bytes(std::string("\x1A\x00", 2))));
  EXPECT_FALSE(LooksLikeArc(Bytes(std::string("\x1A\x00\x00", 3))));
  EXPECT_FALSE(LooksLikeArc(Bytes(std::string("\x1A" "HPxxxxxxxxxxxxxxxx"))));
  EXPECT_FALSE(LooksLikeArc(Bytes(std::string("\x1A\x08" "ABCDEFGHIJKLMNOP"))));
  EXPECT_FALSE(LooksLikeArc(Bytes("ZOO 2.10 Archive.\x1A")));
}

}  // namespace
}  // namespace platform::archives
