// Entry records packed one after another come back as they went in: every
// field the rows take (the printed page too), the optional ones only where given, a directory
// carried on from the entry before (across a mark), a long name past 64 KB,
// marks in their places.
#include "platform/pipeline/packed_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/manifest/manifest_records.h"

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
         sums_bytes(a.sums) == sums_bytes(b.sums) && a.reason == b.reason && a.page == b.page;
}

TEST(PackedEntries, ComeBackAsTheyWentIn) {
  std::vector<EntryRecord> records;
  records.push_back(File(1, "\\", "A.TXT", "hello"));
  records.back().page = 7;
  records.push_back(File(1, "\\", "SUB", "", kAttrDirectory));
  EntryRecord named = File(1, "\\SUB", "LONGNA~1.TXT", "text");
  named.details.long_name = std::string("a long name, with \"quotes\"\n") + '\0' + "\xE9";
  named.details.first_cluster = 0x12345;
  records.push_back(named);
  // Nothing but the entry, in the directory before: packed the short way.
  EntryRecord plain = File(1, "\\SUB", "PLAIN.TXT", "");
  plain.sums.reset();
  plain.page = 0xFFFFFFFF;
  records.push_back(plain);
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

  // A mark after the entry of this index, numbered after it.
  const auto marked_after = [](std::size_t index) { return index == 2 || index == 6; };

  PackedEntries packed;
  std::string last_directory;
  for (std::size_t i = 0; i < records.size(); ++i) {
    PackEntry(packed, records[i], last_directory);
    if (marked_after(i))
      PackMark(packed, static_cast<std::uint32_t>(0xA0000000 + i));
  }
  EXPECT_EQ(last_directory, "\\OTHER");

  const char* at = packed.Begin();
  EntryRecord unpacked;
  unpacked.reason = "left over";
  UnpackedNames names;
  std::uint32_t mark = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i].entry.Name.Str());
    ASSERT_EQ(UnpackNext(at, packed.End(), unpacked, names, mark), PackedItem::Entry);
    EXPECT_TRUE(SameRecord(unpacked, records[i]));
    EXPECT_FALSE(unpacked.details_in_names);
    if (marked_after(i)) {
      ASSERT_EQ(UnpackNext(at, packed.End(), unpacked, names, mark), PackedItem::Mark);
      EXPECT_EQ(mark, 0xA0000000 + i);
    }
  }
  EXPECT_EQ(UnpackNext(at, packed.End(), unpacked, names, mark), PackedItem::End);
}

// Entries whose details are in the names packed before them get them from
// there, whatever their order; names packed later stand for those after.
TEST(PackedEntries, DetailsAreFoundInTheNamesPackedBeforeThem) {
  DirectoryNames first;
  first.AddName("readme.txt", DosName("README.TXT"));
  first.AddName("Other File.txt", DosName("OTHERF~1.TXT"));
  first.AddName("CAPS.TXT", DosName("CAPS.TXT"));
  DirectoryNames second;
  second.AddName("readme.txt", DosName("README.TXT"));
  second.AddName("ReadMe.TXT", DosName("README~1.TXT"));

  struct Case {
    const DirectoryNames* names_before;
    const char* dos_name;
    const char* long_name;
  };
  const Case cases[] = {
      {&first, "README.TXT", "readme.txt"},        {nullptr, "CAPS.TXT", ""},
      {nullptr, "OTHERF~1.TXT", "Other File.txt"}, {nullptr, "GONE.TXT", ""},
      {&second, "README~1.TXT", "ReadMe.TXT"},     {nullptr, "README.TXT", "readme.txt"},
  };
  PackedEntries packed;
  std::string last_directory;
  for (const Case& c : cases) {
    if (c.names_before != nullptr)
      PackNames(packed, *c.names_before);
    EntryRecord record = File(1, "\\", c.dos_name, "");
    record.details_in_names = true;
    // Most have nothing but the entry, packed the short way.
    if (c.names_before == nullptr)
      record.sums.reset();
    PackEntry(packed, record, last_directory);
  }
  const char* at = packed.Begin();
  EntryRecord unpacked;
  UnpackedNames names;
  std::uint32_t mark = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_name);
    ASSERT_EQ(UnpackNext(at, packed.End(), unpacked, names, mark), PackedItem::Entry);
    ASSERT_TRUE(unpacked.details_in_names);
    EXPECT_EQ(unpacked.entry.Name.View(), c.dos_name);
    FindDetailsInNames(unpacked, names);
    EXPECT_EQ(unpacked.details.long_name, c.long_name);
    EXPECT_FALSE(unpacked.details.first_cluster.has_value());
  }
  EXPECT_EQ(UnpackNext(at, packed.End(), unpacked, names, mark), PackedItem::End);
}

// An entry's directory is carried on from the entry before only when it is
// the same to the byte: paths of every length to past the longest DOS path,
// the other differing from it in one byte, at each place in turn.
TEST(PackedEntries, ADirectoryIsCarriedOnOnlyWhenTheSame) {
  for (std::size_t size = 1; size <= 70; ++size) {
    for (std::size_t differs = 0; differs < size; ++differs) {
      SCOPED_TRACE(std::to_string(size) + " bytes, differing at " + std::to_string(differs));
      EntryRecord first = File(1, std::string(size, 'D'), "A", "");
      first.sums.reset();
      EntryRecord second = first;
      second.directory[differs] = 'E';
      PackedEntries packed;
      packed.bytes.resize(4096);  // room for all: each packed the short way when it can be
      std::string last_directory;
      const EntryRecord* order[] = {&first, &first, &second, &second, &first};
      for (const EntryRecord* record : order)
        PackEntry(packed, *record, last_directory);
      const std::size_t with_directory = packed_form::kPlainEntryBytes + 4 + size;
      EXPECT_EQ(packed.used, 3 * with_directory + 2 * packed_form::kPlainEntryBytes);
      const char* at = packed.Begin();
      EntryRecord unpacked;
      UnpackedNames names;
      std::uint32_t mark = 0;
      for (const EntryRecord* record : order) {
        ASSERT_EQ(UnpackNext(at, packed.End(), unpacked, names, mark), PackedItem::Entry);
        ASSERT_EQ(unpacked.directory, record->directory);
      }
    }
  }
}

}  // namespace
}  // namespace platform
