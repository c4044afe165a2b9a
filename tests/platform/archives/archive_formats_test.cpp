// Telling archives by their bytes, and archives inside archives.
#include "platform/archives/archive_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/archiver_runs.h"
#include "tests/support/host_tree.h"

namespace platform::archives {
namespace {

using testing_support::HostTree;
using testing_support::ReadHostFile;
using testing_support::RunArchiver;
using testing_support::WriteHostFile;

std::string FormatOf(const std::vector<std::uint8_t>& bytes) {
  MemorySource source(bytes);
  const auto reader = OpenArchive(source);
  return reader == nullptr ? "none" : reader->Format();
}

TEST(ArchiveFormats, TellEachArchiveByItsBytes) {
  HostTree tree;
  WriteHostFile(tree.Path("in/A.TXT"), testing_support::RepeatingText(5000));
  RunArchiver(tree, "in", {"zip", "-q", "../a.zip", "A.TXT"});
  RunArchiver(tree, "in", {"lha", "a", "../a.lzh", "A.TXT"});
  RunArchiver(tree, "in", {"arj", "a", "-y", "../a.arj", "A.TXT"});
  const std::vector<std::uint8_t> zip = ReadHostFile(tree.Path("a.zip"));
  const std::vector<std::uint8_t> lzh = ReadHostFile(tree.Path("a.lzh"));
  const std::vector<std::uint8_t> arj = ReadHostFile(tree.Path("a.arj"));
  auto program_with = [](const std::vector<std::uint8_t>& archive) {
    const std::string stub = "MZ" + testing_support::NoiseBytes(1500, 9);
    std::vector<std::uint8_t> bytes(stub.begin(), stub.end());
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    return bytes;
  };
  const std::string text = testing_support::RepeatingText(3000);
  const std::vector<std::uint8_t> plain(text.begin(), text.end());

  EXPECT_EQ(FormatOf(zip), "ZIP");
  EXPECT_EQ(FormatOf(lzh), "LZH");
  EXPECT_EQ(FormatOf(arj), "ARJ");
  EXPECT_EQ(FormatOf(program_with(zip)), "ZIP");
  EXPECT_EQ(FormatOf(program_with(lzh)), "LZH");
  EXPECT_EQ(FormatOf(program_with(arj)), "ARJ");
  EXPECT_EQ(FormatOf(plain), "none");
  EXPECT_EQ(FormatOf(program_with(plain)), "none");
  EXPECT_EQ(FormatOf({}), "none");
}

TEST(ArchiveFormats, OpenAnArchiveInsideAnArchiveWithinItsCap) {
  HostTree tree;
  WriteHostFile(tree.Path("in/DEEP.TXT"), "deep inside\r\n");
  RunArchiver(tree, "in", {"lha", "a", "INNER.LZH", "DEEP.TXT"});
  RunArchiver(tree, "in", {"zip", "-q", "MIDDLE.ZIP", "INNER.LZH"});
  RunArchiver(tree, "in", {"zip", "-q", "-0", "../outer.zip", "MIDDLE.ZIP"});
  const std::vector<std::uint8_t> outer = ReadHostFile(tree.Path("outer.zip"));

  MemorySource source(outer);
  const auto reader = OpenArchive(source);
  ASSERT_NE(reader, nullptr);
  ArchiveMember member;
  std::string reason;
  ASSERT_TRUE(reader->Next(member, reason));
  const auto middle = OpenNestedArchive(*reader, member, 1 << 20);
  ASSERT_NE(middle->reader, nullptr) << middle->result.reason;
  EXPECT_EQ(middle->result.status, DecodeStatus::Ok);
  EXPECT_EQ(middle->reader->Format(), "ZIP");
  ASSERT_TRUE(middle->reader->Next(member, reason));
  EXPECT_EQ(member.name, "INNER.LZH");
  const auto inner = OpenNestedArchive(*middle->reader, member, 1 << 20);
  ASSERT_NE(inner->reader, nullptr) << inner->result.reason;
  const auto listed = testing_support::ListAndDecode(inner->reader.get());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].member.name, "DEEP.TXT");
  EXPECT_EQ(std::string(listed[0].bytes.begin(), listed[0].bytes.end()), "deep inside\r\n");

  // Over the cap: by its claim, and not opened.
  const auto refused = OpenNestedArchive(*middle->reader, member, member.bytes - 1);
  EXPECT_EQ(refused->reader, nullptr);
  EXPECT_EQ(refused->result.status, DecodeStatus::NotDecoded);
  EXPECT_TRUE(refused->bytes.empty());
}

}  // namespace
}  // namespace platform::archives
