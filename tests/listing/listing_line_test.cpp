// The 40-character listing line: column layout, sizes, stamps and flags.
#include "listing/listing_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/dos_time.h"

namespace listing {
namespace {

using platform::FoundEntry;
using testing_support::PackedTime;

constexpr std::uint8_t kDir = platform::kAttrDirectory;

FoundEntry Entry(std::string_view name, std::uint8_t attr, std::uint64_t size,
                 std::uint32_t time = PackedTime(1991, 3, 7, 9, 5)) {
  FoundEntry entry;
  entry.Name = name;
  entry.Attr = attr;
  entry.Size = size;
  entry.Time = time;
  return entry;
}

struct LineCase {
  const char* what;
  FoundEntry entry;
  std::string line;  // as stored in FileLines: the first 40 characters
};

TEST(FormatListingLine, Layouts) {
  const LineCase cases[] = {
      {"worked file example",
       Entry("REPORT.TXT", platform::kAttrReadOnly | platform::kAttrArchive, 950),
       "REPORT  .TXT     950 09:05 03-07-91 R..A"},
      {"hidden directory shows no flags",
       Entry("UTIL", kDir | platform::kAttrHidden, 0, PackedTime(1990, 11, 2, 14, 30)),
       "util           [dir] 14:30 11-02-90     "},
      {"no extension", Entry("MAKEFILE", 0, 12), "MAKEFILE          12 09:05 03-07-91 ...."},
      {"one-letter extension", Entry("X.Y", 0, 1), "X       .Y         1 09:05 03-07-91 ...."},
      {"directory with extension", Entry("TOOLS.OLD", kDir, 77),
       "tools   .old   [dir] 09:05 03-07-91     "},
      {"directory lower-cases only A-Z", Entry("A\x8E_1", kDir, 0),
       "a\x8E_1           [dir] 09:05 03-07-91     "},
      {"file keeps its case", Entry("ReadMe.Txt", 0, 3),
       "ReadMe  .Txt       3 09:05 03-07-91 ...."},
      {"empty file", Entry("E", 0, 0), "E                  0 09:05 03-07-91 ...."},
      {"eight-digit size fills the field", Entry("BIG.DAT", 0, 99'999'999),
       "BIG     .DAT99999999 09:05 03-07-91 ...."},
      {"a nine-digit size in its short form keeps the flags", Entry("HUGE.DAT", 0x27, 150'000'000),
       "HUGE    .DAT    143M 09:05 03-07-91 RHSA"},
      {"midnight, year 2000", Entry("Y2K", 0, 5, PackedTime(2000, 1, 5, 0, 0)),
       "Y2K                5 00:00 01-05-00 ...."},
      {"every flag", Entry("ALL", 0x3F & ~kDir & ~platform::kAttrVolumeId, 1),
       "ALL                1 09:05 03-07-91 RHSA"},
      {"last DOS date", Entry("LAST", 0, 1, PackedTime(2107, 12, 31, 23, 58)),
       "LAST               1 23:58 12-31-07 ...."},
  };
  for (const LineCase& c : cases) {
    const ListingLine stored = FormatListingLine(c.entry);
    EXPECT_EQ(stored.Str(), c.line) << c.what;
    EXPECT_EQ(stored.Length(), 40u) << c.what;
  }
}

// A size that does not fit the 8 columns in digits takes a short form that
// does, never a wider line and never a clamped figure.
TEST(FormatListingLine, SizesPastEightDigitsTakeAShortForm) {
  struct Case {
    std::uint64_t size;
    const char* text;
  };
  const Case cases[] = {
      {99'999'999, "99999999"},
      {100'000'000, "     95M"},
      {150'000'000, "    143M"},
      {1'073'217'536, "    1.0G"},  // 1023.5 M rounds up to the next unit
      {2'147'483'647, "    2.0G"},
      {3'000'000'000, "    2.8G"},
      {4'294'967'295, "    4.0G"},   // the largest a FAT file can be
      {10'694'468'567, "     10G"},  // 9.96 G rounds to 10
      {1'000'000'000'000, "    931G"},
      {5'000'000'000'000'000, "    4.4P"},
      {18'446'744'073'709'551'615u, "     16E"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SizeText(c.size), c.text) << c.size;
    const auto line = FormatListingLine(Entry("HUGE.DAT", 0x27, c.size));
    EXPECT_EQ(line.Length(), 40u) << c.size;
    EXPECT_EQ(line.Str(), std::string("HUGE    .DAT") + c.text + " 09:05 03-07-91 RHSA") << c.size;
  }
}

TEST(FormatListingLine, LeavesTheCallersEntryAlone) {
  const FoundEntry entry = Entry("GAMES", kDir, 0);
  FormatListingLine(entry);
  EXPECT_EQ(entry.Name, "GAMES");
}

}  // namespace
}  // namespace listing
