/*
 * The back matter printed from a record of the run: each section's header
 * and page breaks, the Disks rows with whole image names and copies, the
 * Sets, the Index in name order in columns with long names, the Duplicates
 * grouped largest first with their copies on a row.
 */
#include "listing/back_matter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "listing/disk_sets.h"
#include "tests/listing/printed_text.h"

namespace {

using listing::BackMatterRecord;
using listing::Listing;
using namespace printed_text;

// The printed lines, without their line ends.
std::vector<std::string> PrintedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  if (start < bytes.size())
    lines.push_back(bytes.substr(start));
  return lines;
}

// The rows of a section: the lines after its header's rule, up to the next page.
std::vector<std::string> Rows(const std::vector<std::string>& lines, const std::string& section) {
  std::vector<std::string> rows;
  bool in = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].ends_with("> " + section)) {
      in = true;
      i += 4;
      continue;
    }
    if (in && (lines[i].starts_with("\f") || lines[i].find("> ") != std::string::npos))
      break;
    if (in)
      rows.push_back(lines[i]);
  }
  return rows;
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

// An Index row: its columns 43 characters apart.
std::string Columns(std::initializer_list<std::string> columns) {
  std::string row;
  std::size_t at = 0;
  for (const std::string& column : columns) {
    row.resize(at, ' ');
    row += column;
    at += 43;
  }
  return row;
}

platform::EntryRecord File(std::uint32_t disk, std::string name, std::uint32_t page,
                           std::string directory = "\\", std::string long_name = {}) {
  platform::EntryRecord entry;
  entry.disk = disk;
  entry.directory = std::move(directory);
  entry.entry.Name = name;
  entry.entry.Attr = platform::kAttrArchive;
  entry.entry.Size = 100;
  entry.page = page;
  entry.details.long_name = std::move(long_name);
  return entry;
}

platform::EntryRecord Summed(platform::EntryRecord entry, std::uint64_t bytes, std::uint8_t key) {
  platform::ContentSums sums;
  sums.bytes = bytes;
  sums.sha256.fill(key);
  entry.sums = sums;
  return entry;
}

class BackMatterTest : public PrintedTest {
 protected:
  platform::DiskRecord Disk(std::uint32_t number, std::string name) {
    platform::DiskRecord disk;
    disk.number = number;
    disk.name = std::move(name);
    return disk;
  }
  BackMatterRecord record;
};

TEST_F(BackMatterTest, EachSectionStartsANewPageWithItsHeader) {
  UseProfile(kIbmGraphics);
  record.DiskEnded(Disk(1, "FIRST"));
  Listing.PageNumber = 4;
  Listing.PrinterLine = 30;
  listing::PrintBackMatter(record);
  const std::string& bytes = Printed();
  const std::string disks_header =
      "\f\r\n\x12\x1B"
      "2 VORN 5.0 By QAX/JOV 03/07/91  09:05 Page  4\r\n\x0F\x1B"
      "0\r\n" +
      std::string(83, '-') + "> Disks\r\n\r\n" +
      "The disks in box order, each with its identity; Page: where its listing starts\r\n";
  EXPECT_EQ(bytes.substr(0, disks_header.size()), disks_header);
  EXPECT_NE(bytes.find("\f\r\n\x12\x1B"
                       "2 VORN 5.0 By QAX/JOV 03/07/91  09:05 Page  5\r\n"),
            std::string::npos);
  EXPECT_NE(bytes.find(std::string(83, '-') + "> Index\r\n"), std::string::npos);
  EXPECT_NE(bytes.find(std::string(78, '-') + "> Duplicates\r\n"), std::string::npos);
  // The printer is left at its normal pitch, the last page in progress.
  EXPECT_TRUE(
      bytes.ends_with("\x12\x1B"
                      "2"));
  EXPECT_EQ(Listing.PageNumber, 7);
  EXPECT_EQ(Listing.PrinterLine, 8);
  for (const std::string& line : PrintedLines(bytes))
    EXPECT_LE(line.size(), 129u) << line;
}

TEST_F(BackMatterTest, DisksShowTheirIdentityWholeImageNamesAndWhatWentWrong) {
  platform::DiskRecord disk = Disk(1, "Title v1 Disk 1/3");
  disk.identity.label = "GAMES";
  disk.identity.serial = 0x1A2B3C4D;
  disk.identity.format = "1.44 MB";
  disk.identity.file_system = "FAT12";
  disk.identity.oem_name =
      "MSDOS\x1b"
      "5.0";
  disk.identity.total_bytes = 1457664;
  disk.identity.free_bytes = 1400000;
  disk.identity.image_file = "/srv/box/games/t.img";
  disk.identity.image_bytes = 1474560;
  disk.image_sha256 = std::string(64, 'a');
  disk.files = 12;
  disk.directories = 3;
  disk.bytes = 45678;
  disk.oldest = ((10u << 9 | 12u << 5 | 31u) << 16);
  disk.newest = ((11u << 9 | 3u << 5 | 7u) << 16);
  disk.first_page = 2;
  record.EntryRecorded([] {
    platform::EntryRecord damaged = File(1, "BAD.DAT", 2);
    damaged.state = platform::EntryState::Damaged;
    return damaged;
  }());
  record.DiskEnded(disk);
  platform::DiskRecord bad = Disk(2, "disk10");
  bad.image_name = "box/disk10.img";
  bad.problem = "not a FAT disk image (no boot sector signature)";
  bad.directories = 1;
  record.DiskEnded(bad);
  // A copy of disk 1's image, its end lost.
  platform::DiskRecord copy = disk;
  copy.number = 3;
  copy.name = "copy";
  copy.damage = "shorter than it claims (1474560 bytes, 737280 read)";
  copy.identity.image_file = "/srv/box/copy.img";
  record.DiskEnded(copy);
  const std::string long_path = "box/games/" + Repeated("Title v1 ", 12) + "(1991)(Maker)\x01.img";
  record.disks[0].image_name = long_path;
  listing::PrintBackMatter(record);

  EXPECT_EQ(Rows(PrintedLines(Printed()), "Disks"),
            (std::vector<std::string>{
                "   1 Title v1 Disk 1/3     GAMES       1A2B-3C4D 1.44 MB                    12   "
                "    45678     1400000 1991-03-07     2",
                "     FAT12 MSDOS_5.0  1457664 bytes in all  3 directories  oldest 1990-12-31  1 "
                "file damaged",
                // The name given in the box, whole, on rows of its own when it fits none.
                "     sha256 " + std::string(64, 'a') + "  1474560 bytes",
                "     box/games/" + Repeated("Title v1 ", 11) + "Title v1",
                "     (1991)(Maker)_.img",
                "   2 disk10                                                                  0   "
                "        0",
                "     NOT CATALOGUED: not a FAT disk image (no boot sector signature)",
                "   3 copy                  GAMES       1A2B-3C4D 1.44 MB                    12   "
                "    45678     1400000 1991-03-07     2",
                "     FAT12 MSDOS_5.0  1457664 bytes in all  3 directories  oldest 1990-12-31",
                "     DAMAGED: shorter than it claims (1474560 bytes, 737280 read)  same as 1",
                // Past the box's images, the host path.
                "     sha256 " + std::string(64, 'a') + "  1474560 bytes  /srv/box/copy.img",
            }));
}

TEST_F(BackMatterTest, SetsFollowTheDisksWithThoseMissing) {
  const std::vector<std::string> images = {"box/Quest (1986)(Disk 1 of 3).img", "box/notes.img",
                                           "box/Quest (1986)(Disk 3 of 3).img",
                                           "box/Pair Disk1of2.img", "box/Pair Disk2of2.img"};
  for (std::uint32_t number = 1; number <= images.size(); ++number) {
    platform::DiskRecord disk = Disk(number, std::string("d") + std::to_string(number));
    disk.identity.image_file = "/" + images[number - 1];
    disk.image_name = images[number - 1];
    record.DiskEnded(disk);
  }
  listing::PrintBackMatter(record);
  const std::vector<std::string> lines = PrintedLines(Printed());
  // On the Disks' page: no page title between them.
  const auto sets = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& line) { return line.ends_with("> Sets"); });
  ASSERT_NE(sets, lines.end());
  EXPECT_EQ(*(sets - 1), "");
  EXPECT_EQ(
      std::count_if(lines.begin(), sets, [](const std::string& l) { return l.starts_with("\f"); }),
      0);
  EXPECT_EQ(Rows(lines, "Sets"), (std::vector<std::string>{
                                     "   3  box/Quest (1986)",
                                     "      1=1  3=3  missing: 2",
                                     "   2  box/Pair",
                                     "      1=4  2=5  complete",
                                 }));
}

TEST(DiskSets, TheMarkersOfASetInItsNames) {
  struct Case {
    const char* name;
    const char* title;
    std::uint32_t number;
    std::uint32_t of;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Title v1 (1991)(Maker)(Disk 1 of 3)", "Title v1 (1991)(Maker)", 1, 3},
           {"Title (Disk 2 of 4)(Side B)[cr]", "Title (Side B)[cr]", 2, 4},
           {"game-disc12of12", "game", 12, 12},
           {"Set DISK 1 OF 2 - manual", "Set - manual", 1, 2},
           {"Disk 1 of 2 then Disk 2 of 2", "Disk 1 of 2 then", 2, 2},
       }) {
    const std::optional<listing::SetPlace> place = listing::FindSetPlace(c.name);
    ASSERT_TRUE(place) << c.name;
    EXPECT_EQ(place->title, c.title) << c.name;
    EXPECT_EQ(place->number, c.number) << c.name;
    EXPECT_EQ(place->of, c.of) << c.name;
  }
  for (const char* none : {"Diskette 1 of 2", "Disk 0 of 3", "Disk 1 of", "Disk 3",
                           "Disk 99999 of 2", "Disk 1 of 99999999999999999999"})
    EXPECT_FALSE(listing::FindSetPlace(none)) << none;
  // A set of one is no set; disks of the same title but another count are another set.
  const std::vector<listing::DiskSet> sets = listing::FindDiskSets({{1, "Solo (Disk 1 of 1)"},
                                                                    {2, "A (Disk 2 of 2)"},
                                                                    {3, "A (Disk 2 of 3)"},
                                                                    {4, "A (Disk 2 of 2)"}});
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].of, 2u);
  ASSERT_EQ(sets[0].present.size(), 2u);
  EXPECT_EQ(sets[0].present[1].disk, 4u);
  EXPECT_EQ(sets[0].missing, std::vector<std::uint32_t>{1});
  EXPECT_EQ(sets[1].missing, (std::vector<std::uint32_t>{1, 3}));
}

TEST_F(BackMatterTest, IndexListsEachNameOnceInNameOrderInColumnsWithLongNames) {
  record.EntryRecorded(File(1, "README.TXT", 1));
  record.EntryRecorded(File(2, "A.TXT", 3));
  record.EntryRecorded(File(1, "AB", 1));
  record.EntryRecorded(File(1, "A", 0));
  platform::EntryRecord directory = File(1, "DOCS", 1);
  directory.entry.Attr = platform::kAttrDirectory;
  record.EntryRecorded(directory);
  // A long name beside its 8.3 name; one that differs only in case is none.
  record.EntryRecorded(File(2, "PROGRA~1.TXT", 3, "\\", "Program notes.txt"));
  record.EntryRecorded(File(2, "AB", 4, "\\", "ab"));
  record.EntryRecorded(File(3, "LONGNA~1", 5, "\\", Repeated("Long name ", 4) + "Long name"));
  // On twelve disks, twice on the first page of disk 1.
  record.EntryRecorded(File(1, "README.TXT", 1, "\\DOCS"));
  for (std::uint32_t disk = 2; disk <= 12; ++disk)
    record.EntryRecorded(File(disk, "README.TXT", disk * 10));
  listing::PrintBackMatter(record);

  // Filled down then across, the columns as even as the entries let them
  // be, each entry whole in its column; 41 characters, 2 apart.
  EXPECT_EQ(Rows(PrintedLines(Printed()), "Index"),
            (std::vector<std::string>{
                Columns({"A            1", "Long name Long name Long name Long name",
                         "PROGRA~1.TXT 2:3"}),
                Columns({"A       .TXT 2:3", "  Long name = LONGNA~1 3:5",
                         "README  .TXT 1:1 2:20 3:30 4:40 5:50 6:60"}),
                Columns({"AB           1:1 2:4", "LONGNA~1     3:5",
                         "             7:70 8:80 9:90 10:100 11:110"}),
                Columns({"", "Program notes.txt = PROGRA~1.TXT 2:3", "             12:120"}),
            }));
}

TEST_F(BackMatterTest, IndexFillsPagesOfThreeColumnsAndNamesAnEntryAgainWhereItGoesOn) {
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d", i);
    record.EntryRecorded(File(1, name, 1));
  }
  // The last name on 100 disks: more rows than a column holds.
  for (std::uint32_t disk = 1; disk <= 400; ++disk)
    record.EntryRecorded(File(disk, "ZZ", 1));
  listing::PrintBackMatter(record);
  const std::vector<std::string> lines = PrintedLines(Printed());
  const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("F000 ");
  });
  ASSERT_NE(first, lines.end());
  // 72 rows a page (PrinterLine 7 to 78), 216 names, then the continued header.
  EXPECT_EQ(*first, "F000         1:1" + std::string(27, ' ') + "F072         1:1" +
                        std::string(27, ' ') + "F144         1:1");
  EXPECT_EQ(*(first + 71), "F071         1:1" + std::string(27, ' ') + "F143         1:1" +
                               std::string(27, ' ') + "F215         1:1");
  EXPECT_EQ(*(first + 72), "\f");
  EXPECT_TRUE((first + 75)->ends_with("> Index (continued)"));
  EXPECT_TRUE((first + 80)->starts_with("F216         1:1" + std::string(27, ' ') + "F288"));
  // ZZ starts under F299 and goes on at the tops of the next columns, named again.
  const auto zz = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("ZZ           1:1 2:1 3:1") != std::string::npos;
  });
  ASSERT_NE(zz, lines.end());
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("ZZ           ") != std::string::npos;
                          }),
            2);
}

TEST_F(BackMatterTest, DuplicatesAreGroupedLargestFirstWithTheirCopiesOnARow) {
  record.EntryRecorded(Summed(File(1, "SMALL.TXT", 1), 10, 1));
  record.EntryRecorded(Summed(File(2, "SMALL.BAK", 4, "\\OLD"), 10, 1));
  record.EntryRecorded(Summed(File(1, "BIG.EXE", 1), 5000, 2));
  record.EntryRecorded(Summed(File(3, "BIG.EXE", 0), 5000, 2));
  record.EntryRecorded(Summed(File(2, "BIG.COPY", 2, "\\A\\B"), 5000, 2));
  record.EntryRecorded(Summed(File(1, "ALONE.DAT", 1), 5000, 3));
  record.EntryRecorded(Summed(File(1, "EMPTY1", 1), 0, 4));
  record.EntryRecorded(Summed(File(2, "EMPTY2", 4), 0, 4));
  // Copies that fill more than a row.
  const std::string deep = "\\" + Repeated("DIRECTRY\\", 4);
  for (std::uint32_t disk = 1; disk <= 4; ++disk)
    record.EntryRecorded(Summed(File(disk, "FILE.DAT", 1, deep), 7, 5));
  listing::PrintBackMatter(record);

  const std::string copy = "1:1 " + deep + "FILE.DAT";
  EXPECT_EQ(Rows(PrintedLines(Printed()), "Duplicates"),
            (std::vector<std::string>{
                "        5000       3                  10000  " + Repeated("02", 32),
                "              1:1 \\BIG.EXE   2:2 \\A\\B\\BIG.COPY   3 \\BIG.EXE",
                "          10       2                     10  " + Repeated("01", 32),
                "              1:1 \\SMALL.TXT   2:4 \\OLD\\SMALL.BAK",
                "           7       4                     21  " + Repeated("05", 32),
                "              1:1 " + deep + "FILE.DAT   2:1 " + deep + "FILE.DAT",
                "              3:1 " + deep + "FILE.DAT   4:1 " + deep + "FILE.DAT",
                "",
                "3 files in 9 places; the extra copies take 10031 bytes.",
            }));
}

TEST_F(BackMatterTest, DuplicatesSayWhenNoContentsWereRead) {
  record.EntryRecorded(File(1, "A.TXT", 1));
  listing::PrintBackMatter(record);
  EXPECT_EQ(Rows(PrintedLines(Printed()), "Duplicates"),
            std::vector<std::string>{
                "No file contents were read: the files of a host directory are read with --hash."});
}

}  // namespace
