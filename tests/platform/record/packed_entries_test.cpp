// Entry records packed one after another come back as they went in: every
// field the rows take, the optional ones only where given, a directory
// carried on from the entry before, a long name past 64 KB.
#include "platform/record/packed_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/record/manifest_records.h"

namespace platform {
namespace {

using manifest_testing::File;

bool SameRecord(const EntryRecord& a, const EntryRecord& b) {
  const auto sums_bytes = [](const std::optional<ContentSums>& sums) {
    return sums ? std::string(reinterpret_cast<const char*>(&*sums), sizeof *sums) : "";
  };
  return a.disk == b.disk && a.directory == b.directory && a.entry.Name == b.entry.Name &&
         a.entry.Attr == b.entry.Attr && a.entry.Time == b.entry.Time &&
         a.entry.Size == b.entry.Size && a.state == b.state &&
         a.details.long_name == b.details.long_name &&
         a.details.first_cluster == b.details.first_cluster &&
         sums_bytes(a.sums) == sums_bytes(b.sums) && a.reason == b.reason;
}

TEST(PackedEntries, ComeBackAsTheyWentIn) {
  std::vector<EntryRecord> records;
  records.push_back(File(1, "\\", "A.TXT", "hello"));
  records.push_back(File(1, "\\", "SUB", "", kAttrDirectory));
  EntryRecord named = File(1, "\\SUB", "LONGNA~1.TXT", "text");
  named.details.long_name = std::string("a long name, with \"quotes\"\n") + '\0' + "\xE9";
  named.details.first_cluster = 0x12345;
  records.push_back(named);
  EntryRecord unread = File(2, "\\SUB", "BAD.BIN", "");
  unread.sums.reset();
  unread.state = EntryState::NotRead;
  unread.reason = "Permission denied";
  unread.entry.Size = 5'000'000'000;
  records.push_back(unread);
  EntryRecord huge = File(2, "\\BIG", "HUGE.TXT", "x");
  huge.details.long_name = std::string(70'000, 'n') + "end";
  huge.reason = "after a long name";
  records.push_back(huge);
  records.push_back(File(2, "\\OTHER", "LAST", "x"));

  PackedEntries packed;
  std::string last_directory;
  for (const EntryRecord& record : records)
    PackEntry(packed, record, last_directory);
  EXPECT_EQ(last_directory, "\\OTHER");

  const char* at = packed.Begin();
  EntryRecord unpacked;
  unpacked.reason = "left over";
  for (const EntryRecord& record : records) {
    SCOPED_TRACE(record.entry.Name.Str());
    ASSERT_TRUE(UnpackEntry(at, packed.End(), unpacked));
    EXPECT_TRUE(SameRecord(unpacked, record));
  }
  EXPECT_FALSE(UnpackEntry(at, packed.End(), unpacked));
}

}  // namespace
}  // namespace platform
