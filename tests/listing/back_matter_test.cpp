/*
 * The back matter printed from a record of the run: each section's header
 * and page breaks, the Disks rows, the Index in name order with continued
 * rows, the Duplicates grouped largest first.
 */
#include "listing/back_matter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

platform::EntryRecord File(std::uint32_t disk, std::string name, std::uint32_t page,
                           std::string directory = "\\") {
  platform::EntryRecord entry;
  entry.disk = disk;
  entry.directory = std::move(directory);
  entry.entry.Name = name;
  entry.entry.Attr = platform::kAttrArchive;
  entry.entry.Size = 100;
  entry.page = page;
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
    EXPECT_LE(line.size(), 127u) << line;
}

TEST_F(BackMatterTest, DisksShowTheirIdentityAndWhatWentWrong) {
  platform::DiskRecord disk = Disk(1, "Title v1 Disk 1 of 3");
  disk.identity.label = "GAMES";
  disk.identity.serial = 0x1A2B3C4D;
  disk.identity.format = "1.44 MB";
  disk.identity.file_system = "FAT12";
  disk.identity.oem_name =
      "MSDOS\x1b"
      "5.0";
  disk.identity.total_bytes = 1457664;
  disk.identity.free_bytes = 1400000;
  disk.identity.image_file = "/box/t\x01.img";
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
  bad.problem = "not a FAT disk image (no boot sector signature)";
  bad.directories = 1;
  record.DiskEnded(bad);
  listing::PrintBackMatter(record);

  EXPECT_EQ(Rows(PrintedLines(Printed()), "Disks"),
            (std::vector<std::string>{
                "   1 Title v1 Disk 1 of 3  GAMES       1A2B-3C4D 1.44 MB                    12   "
                "    45678     1400000 03-07-91     2",
                "     FAT12 MSDOS_5.0  1457664 bytes in all  3 directories  oldest 12-31-90  1 "
                "file damaged",
                "     sha256 " + std::string(64, 'a') + "  1474560 bytes  t_.img",
                "   2 disk10                                                                  0   "
                "        0",
                "     NOT CATALOGUED: not a FAT disk image (no boot sector signature)",
            }));
}

TEST_F(BackMatterTest, IndexListsEachNameOnceInNameOrderWithContinuedRows) {
  record.EntryRecorded(File(1, "README.TXT", 1));
  record.EntryRecorded(File(2, "A.TXT", 3));
  record.EntryRecorded(File(1, "AB", 1));
  record.EntryRecorded(File(1, "A", 0));
  platform::EntryRecord directory = File(1, "DOCS", 1);
  directory.entry.Attr = platform::kAttrDirectory;
  record.EntryRecorded(directory);
  // On twelve disks, twice on the first page of disk 1.
  record.EntryRecorded(File(1, "README.TXT", 1, "\\DOCS"));
  for (std::uint32_t disk = 2; disk <= 12; ++disk)
    record.EntryRecorded(File(disk, "README.TXT", disk * 10));
  listing::PrintBackMatter(record);

  EXPECT_EQ(Rows(PrintedLines(Printed()), "Index"),
            (std::vector<std::string>{
                "A                     1",
                "A       .TXT        2:3",
                "AB                  1:1",
                "README  .TXT        1:1       2:20       3:30       4:40       5:50       6:60"
                "       7:70       8:80       9:90",
                "                 10:100     11:110     12:120",
            }));
}

TEST_F(BackMatterTest, LongSectionsGoOnOnPagesOfTheirOwn) {
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d", i);
    record.EntryRecorded(File(1, name, 1));
  }
  listing::PrintBackMatter(record);
  const std::vector<std::string> lines = PrintedLines(Printed());
  // 72 rows (PrinterLine 7 to 78) on the first Index page, the rest after the continued header.
  const auto first = std::find(lines.begin(), lines.end(), "F000                1:1");
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(*(first + 71), "F071                1:1");
  EXPECT_EQ(*(first + 72), "\f");
  EXPECT_TRUE((first + 75)->ends_with("> Index (continued)"));
  EXPECT_EQ(*(first + 80), "F072                1:1");
}

TEST_F(BackMatterTest, DuplicatesAreGroupedLargestFirstWithTheBytesTakenTwice) {
  record.EntryRecorded(Summed(File(1, "SMALL.TXT", 1), 10, 1));
  record.EntryRecorded(Summed(File(2, "SMALL.BAK", 4, "\\OLD"), 10, 1));
  record.EntryRecorded(Summed(File(1, "BIG.EXE", 1), 5000, 2));
  record.EntryRecorded(Summed(File(3, "BIG.EXE", 0), 5000, 2));
  record.EntryRecorded(Summed(File(2, "BIG.COPY", 2, "\\A\\B"), 5000, 2));
  record.EntryRecorded(Summed(File(1, "ALONE.DAT", 1), 5000, 3));
  record.EntryRecorded(Summed(File(1, "EMPTY1", 1), 0, 4));
  record.EntryRecorded(Summed(File(2, "EMPTY2", 4), 0, 4));
  listing::PrintBackMatter(record);

  EXPECT_EQ(Rows(PrintedLines(Printed()), "Duplicates"),
            (std::vector<std::string>{
                "        5000       3        10000  " + Repeated("02", 32),
                "                   1:1  \\BIG.EXE",
                "                   2:2  \\A\\B\\BIG.COPY",
                "                     3  \\BIG.EXE",
                "          10       2           10  " + Repeated("01", 32),
                "                   1:1  \\SMALL.TXT",
                "                   2:4  \\OLD\\SMALL.BAK",
                "",
                "2 files in 5 places; 10010 bytes taken twice.",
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
