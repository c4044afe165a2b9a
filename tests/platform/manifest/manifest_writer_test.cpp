/*
 * The manifest writer on records made here: the rows and elements it
 * writes, the file appearing whole under its name only at the end, the
 * incomplete ending (by the program and by a signal), a failed write, and
 * awkward names read back by Python's csv and xml modules (the e2e tests'
 * manifest checker).
 */
#include "platform/manifest/manifest_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/manifest/manifest_records.h"
#include "tests/support/host_tree.h"
#include "tests/support/unprivileged_run.h"

namespace {

using namespace platform;
using namespace manifest_testing;

constexpr const char* kHello =
    "3610a686,5d41402abc4b2a76b9719d911017c592,aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d";

TEST(ManifestCsv, OneRowPerDiskAndPerEntryWithItsColumns) {
  const DiskRecord disk = Disk(1, "GAMES 1");
  EntryRecord readme = File(1, "\\DOCS", "README.TXT", "hello", kAttrReadOnly | kAttrArchive);
  readme.details.long_name = "Read me first.txt";
  readme.details.first_cluster = 2;
  EntryRecord deleted = File(1, "\\", "?LD.TXT", "", kAttrArchive);
  deleted.state = EntryState::Deleted;
  deleted.sums.reset();
  deleted.entry.Size = 1234;
  deleted.details.first_cluster = 7;
  EntryRecord deep = File(1, "\\DOCS", "DEEP", "", kAttrDirectory | kAttrHidden);
  deep.state = EntryState::Skipped;
  deep.reason = "too deep to enter";
  EntryRecord broken = File(1, "\\", "BROKEN.DAT", "", kAttrArchive);
  broken.state = EntryState::Damaged;
  broken.sums.reset();
  broken.reason = "the chain ends at a free cluster";

  std::string rows = ManifestCsvHeader();
  AppendManifestCsvDisk(rows, disk);
  for (const EntryRecord* entry : {&readme, &deleted, &deep, &broken})
    AppendManifestCsvEntry(rows, ManifestCsvEntryPrefix(disk), *entry);
  rows += ManifestCsvEnd(true);
  const std::string image = "GAMES 1,/disks/games1.img,";
  EXPECT_EQ(rows,
            "record,disk,image file,directory,name,long name,size,date,attributes,state,"
            "first cluster,crc32,md5,sha1,label,serial,oem name,file system,format,free bytes,"
            "image sha256,reason\r\n"
            "disk," +
                image + ",,,,,,,,,,,GAMES_1,1A2B-3C4D,MSDOS5.0,FAT12,1.44 MB,1400000," +
                std::string(64, 'a') +
                ",\r\n"
                "entry," +
                image +
                "\\DOCS,README.TXT,Read me first.txt,5,1991-03-07T09:05:58,R..A.,"
                "listed,2," +
                kHello +
                ",,,,,,,,\r\n"
                "entry," +
                image +
                "\\,?LD.TXT,,1234,1991-03-07T09:05:58,...A.,deleted,7,,,,,,,,,,,\r\n"
                "entry," +
                image +
                "\\DOCS,DEEP,,0,1991-03-07T09:05:58,.H..D,skipped,,,,,,,,,,,,"
                "too deep to enter\r\n"
                "entry," +
                image +
                "\\,BROKEN.DAT,,0,1991-03-07T09:05:58,...A.,damaged,,,,,,,,,,,,"
                "the chain ends at a free cluster\r\n"
                "end,,,,,,,,,complete,,,,,,,,,,,,\r\n");
}

TEST(ManifestDat, OneGamePerDiskOneRomPerFile) {
  const DiskRecord disk = Disk(1, "Tom & Jerry <1>", "/disks/Tom & Jerry.img");
  std::string text = ManifestDatHead(testing_support::Utc(1991, 3, 7, 9, 5, 0));
  AppendManifestDatGame(text, "Tom & Jerry", disk);
  AppendManifestDatRom(text, File(1, "\\DOCS", "README.TXT", "hello"), "Docs & more\\Read me.txt");
  AppendManifestDatRom(text, File(1, "\\", "DOCS", "", kAttrDirectory), "Docs & more");
  EntryRecord unread = File(1, "\\", "BAD.DAT", "");
  unread.state = EntryState::NotRead;
  unread.sums.reset();
  AppendManifestDatRom(text, unread, "BAD.DAT");
  text += kManifestDatGameEnd;
  text += ManifestDatEnd(true);
  const std::string expected_tail =
      "\t<game name=\"Tom &amp; Jerry\">\n"
      "\t\t<comment>image file: /disks/Tom &amp; Jerry.img</comment>\n"
      "\t\t<comment>image sha256: " +
      std::string(64, 'a') +
      "</comment>\n"
      "\t\t<description>Tom &amp; Jerry &lt;1&gt;</description>\n"
      "\t\t<rom name=\"Docs &amp; more\\Read me.txt\" size=\"5\" crc=\"3610a686\" "
      "md5=\"5d41402abc4b2a76b9719d911017c592\" sha1=\"aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d\" "
      "date=\"1991-03-07T09:05:58\"/>\n"
      "\t\t<rom name=\"BAD.DAT\" size=\"0\" status=\"nodump\" date=\"1991-03-07T09:05:58\"/>\n"
      "\t</game>\n"
      "\t<!-- end: complete -->\n"
      "</datafile>\n";
  ASSERT_GE(text.size(), expected_tail.size());
  EXPECT_EQ(text.substr(text.size() - expected_tail.size()), expected_tail);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE datafile", 0), 0u);
  EXPECT_NE(text.find("<name>VORN manifest</name>"), std::string::npos);
}

// Game names from the image files, numbered when two are alike; rom names
// the paths of a copy of the disk, long names where there are any.
TEST(ManifestDat, NamesThatRomManagersFindInACopy) {
  testing_support::HostTree tree;
  ManifestWriter writer(tree.Path("m.dat"), ManifestFormat::Dat, 0);
  ASSERT_TRUE(writer.Open());
  struct Given {
    std::string disk_name, image_file;
  };
  const Given disks[] = {
      {"Title v1.0 Disk 1/3", "/box/Title v1.0 (1991)(Maker)(Disk 1 of 3).img.gz"},
      {"disk1", "/box/set.zip:sub/disk1.img"},
      {"hd", "/box/hd.img@2"},
      {"games", "/box/a/games.img"},
      {"games~2", "/box/b/games.IMA"},
      {"games (2)", "/box/games (2).img"},
      {"games", "/box/c/games.img"},
      {"Docs 1/2", ""},
  };
  std::uint32_t number = 0;
  for (const Given& given : disks) {
    const DiskRecord disk = Disk(++number, given.disk_name, given.image_file);
    writer.DiskBegun(disk);
    EntryRecord directory = File(number, "\\", "LONGDI~1", "", kAttrDirectory);
    directory.details.long_name = "Long directory";
    EntryRecord deeper = File(number, "\\LONGDI~1", "SUB", "", kAttrDirectory);
    EntryRecord file = File(number, "\\LONGDI~1\\SUB", "READ_M~1.TXT", "hello");
    file.details.long_name = "Read me first.txt";
    EntryRecord gone = File(number, "\\", "?ONE", "", kAttrDirectory);
    gone.state = EntryState::Deleted;
    for (const EntryRecord& entry :
         {directory, gone, File(number, "\\", "PLAIN.TXT", "x"), deeper, file})
      writer.EntryRecorded(entry);
    writer.DiskEnded(disk);
  }
  writer.RunEnded(true);
  ASSERT_FALSE(writer.Failed());
  const std::string text = ReadWhole(tree.Path("m.dat"));
  std::vector<std::string> games;
  std::vector<std::string> roms;
  std::istringstream lines(text);
  bool first_game = true;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("\t<game name=\"", 0) == 0)
      games.push_back(line.substr(13, line.find('"', 13) - 13));
    if (first_game && line.rfind("\t\t<rom name=\"", 0) == 0)
      roms.push_back(line.substr(13, line.find('"', 13) - 13));
    first_game = first_game && line != "\t</game>";
  }
  EXPECT_EQ(games, (std::vector<std::string>{"Title v1.0 (1991)(Maker)(Disk 1 of 3)", "set - disk1",
                                             "hd - partition 2", "games", "games (2)",
                                             "games (2) (2)", "games (3)", "Docs 1-2"}));
  EXPECT_EQ(roms,
            (std::vector<std::string>{"PLAIN.TXT", "Long directory\\SUB\\Read me first.txt"}));
}

class ManifestFileTest : public testing::Test {
 protected:
  // Writes one disk with entries, then ends the run as complete says.
  void WriteRun(ManifestWriter& writer, const std::vector<EntryRecord>& entries, bool complete) {
    ASSERT_TRUE(writer.Open()) << writer.File().FailureReason();
    writer.DiskBegun(Disk(1, "ONE"));
    for (const EntryRecord& entry : entries)
      writer.EntryRecorded(entry);
    writer.DiskEnded(Disk(1, "ONE"));
    writer.RunEnded(complete);
  }
  testing_support::HostTree tree;
};

TEST_F(ManifestFileTest, AppearsUnderItsNameOnlyWhenTheRunEnds) {
  const auto files_in_folder = [&] {
    return std::distance(std::filesystem::directory_iterator(tree.Root()),
                         std::filesystem::directory_iterator());
  };
  for (const ManifestFormat format : {ManifestFormat::Csv, ManifestFormat::Dat}) {
    const std::string path = tree.Path(format == ManifestFormat::Csv ? "m.csv" : "m.dat");
    const auto files_before = files_in_folder();
    ManifestWriter writer(path, format, 0);
    ASSERT_TRUE(writer.Open());
    writer.DiskBegun(Disk(1, "ONE"));
    writer.EntryRecorded(File(1, "\\", "A.TXT", "hello"));
    // Unnamed until the end: nothing new stands in the folder meanwhile.
    EXPECT_EQ(files_in_folder(), files_before);
    EXPECT_EQ(writer.File().TemporaryPath(), "");
    writer.DiskEnded(Disk(1, "ONE"));
    writer.RunEnded(true);
    EXPECT_FALSE(writer.Failed());
    EXPECT_EQ(files_in_folder(), files_before + 1);
    const std::string text = ReadWhole(path);
    EXPECT_NE(text.find("A.TXT"), std::string::npos);
    EXPECT_NE(text.find(format == ManifestFormat::Csv ? "end,,,,,,,,,complete" : "end: complete"),
              std::string::npos);
  }
}

// A new manifest's mode is what the umask leaves of 0666; one that replaces
// a file takes that file's mode.
TEST_F(ManifestFileTest, ItsModeComesFromTheUmaskOrTheFileItReplaces) {
  const struct {
    mode_t umask_bits;
    std::optional<mode_t> existing;
    mode_t expected;
  } cases[] = {
      {022, std::nullopt, 0644},
      {077, std::nullopt, 0600},
      {0, std::nullopt, 0666},
      {077, 0664, 0664},
  };
  for (const auto& each : cases) {
    const std::string path = tree.Path("mode.csv");
    std::filesystem::remove(path);
    if (each.existing) {
      std::ofstream(path) << "old\n";
      ASSERT_EQ(chmod(path.c_str(), *each.existing), 0);
    }
    const mode_t previous = umask(each.umask_bits);
    ManifestWriter writer(path, ManifestFormat::Csv, 0);
    WriteRun(writer, {File(1, "\\", "A.TXT", "hello")}, true);
    umask(previous);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, each.expected) << "umask " << std::oct << each.umask_bits;
  }
}

TEST_F(ManifestFileTest, AnEarlyEndLeavesTheFileWithItsIncompleteRecord) {
  ManifestWriter writer(tree.Path("m.csv"), ManifestFormat::Csv, 0);
  WriteRun(writer, {File(1, "\\", "A.TXT", "hello")}, false);
  const std::string text = ReadWhole(tree.Path("m.csv"));
  EXPECT_EQ(text.substr(text.rfind("end,")),
            "end,,,,,,,,,incomplete,,,,,,,,,,,,"
            "the run ended early: disks and entries after this point are missing\r\n");
}

// An ending signal's handler finishes the file: whole records, the
// incomplete ending (closing a game in progress) and the rename. At a pause
// (the rows gathered are written before a key is read) every entry is
// there; in the middle of a walk, those of the batches handed over by then.
TEST_F(ManifestFileTest, AnEndingSignalFinishesTheFileAsIncomplete) {
  for (const bool at_a_pause : {true, false}) {
    for (const ManifestFormat format : {ManifestFormat::Csv, ManifestFormat::Dat}) {
      SCOPED_TRACE(at_a_pause ? "at a pause" : "during the walk");
      const std::string path = tree.Path(format == ManifestFormat::Csv ? "s.csv" : "s.dat");
      std::filesystem::remove(path);
      ManifestWriter writer(path, format, 0);
      ASSERT_TRUE(writer.Open());
      writer.DiskBegun(Disk(1, "ONE"));
      // More than the buffers hold, so some records are on disk already.
      char name[16];
      for (int i = 0; i < 12000; ++i) {
        std::snprintf(name, sizeof name, "F%d", i);
        writer.EntryRecorded(File(1, "\\A_LONG_DIRECTORY_NAME", name, "hello"));
      }
      if (at_a_pause)
        writer.WriteGatheredRows();
      const std::string temporary = writer.File().TemporaryPath();
      FinishStagedFileFromSignal();
      EXPECT_TRUE(std::filesystem::exists(path));
      EXPECT_FALSE(std::filesystem::exists(temporary));
      const std::string read_back = RunManifestCheck("counts " + path);
      if (at_a_pause) {
        EXPECT_EQ(read_back, format == ManifestFormat::Csv ? "12003 end incomplete\n"
                                                           : "2 12000 (incomplete manifest)\n");
        continue;
      }
      // Whole records of those handed over; the batch in hand is not.
      std::istringstream fields(read_back);
      int count = 0;
      std::string second, third;
      fields >> count >> second >> third;
      if (format == ManifestFormat::Csv) {
        EXPECT_LT(count, 12003) << read_back;
        EXPECT_EQ(second + " " + third, "end incomplete") << read_back;
      } else {
        EXPECT_EQ(count, 2) << read_back;
        EXPECT_LT(std::stoi(second), 12000) << read_back;
      }
    }
  }
}

// The row thread out of memory is the program's: the walk's next hand-over
// throws std::bad_alloc once, no row is written after the gap, and the end
// (which never throws) marks the manifest incomplete.
TEST_F(ManifestFileTest, TheRowThreadOutOfMemoryEndsTheRunIncomplete) {
  static std::atomic<int> rows_before_failure{0};
  rows_before_failure = 3000;
  SetBeforeEntryHookForTests([] {
    if (rows_before_failure.fetch_sub(1) == 0)
      throw std::bad_alloc();
  });
  const std::string path = tree.Path("oom.csv");
  ManifestWriter writer(path, ManifestFormat::Csv, 0);
  ASSERT_TRUE(writer.Open());
  writer.DiskBegun(Disk(1, "ONE"));
  int thrown = 0;
  char name[16];
  for (int i = 0; i < 12000; ++i) {
    std::snprintf(name, sizeof name, "F%d", i);
    try {
      writer.EntryRecorded(File(1, "\\", name, "hello"));
    } catch (const std::bad_alloc&) {
      ++thrown;
    }
  }
  try {
    writer.WriteGatheredRows();
  } catch (const std::bad_alloc&) {
    ++thrown;
  }
  SetBeforeEntryHookForTests(nullptr);
  EXPECT_EQ(thrown, 1);
  writer.DiskEnded(Disk(1, "ONE"));
  writer.RunEnded(true);
  EXPECT_TRUE(writer.OutOfMemory());
  EXPECT_FALSE(writer.Complete());
  EXPECT_FALSE(writer.Failed());
  const std::string text = ReadWhole(path);
  EXPECT_EQ(text.substr(text.rfind("\r\nend,") + 2, 20), "end,,,,,,,,,incomple");
  // The rows made before the failure, and none after it.
  EXPECT_NE(text.find(",F2999,"), std::string::npos);
  EXPECT_EQ(text.find(",F3000,"), std::string::npos);
  EXPECT_EQ(text.find(",F11999,"), std::string::npos);
}

TEST_F(ManifestFileTest, AFailedWriteIsReportedAndLeavesNoFile) {
  ManifestWriter writer("/dev/full", ManifestFormat::Csv, 0);
  WriteRun(writer, {File(1, "\\", "A.TXT", "hello")}, true);
  EXPECT_TRUE(writer.Failed());
  EXPECT_EQ(writer.File().FailureReason(), "No space left on device");

  ManifestWriter nowhere(tree.Path("missing/m.csv"), ManifestFormat::Csv, 0);
  EXPECT_FALSE(nowhere.Open());
  EXPECT_EQ(nowhere.File().FailureReason(), "No such file or directory");
  EXPECT_TRUE(std::filesystem::is_empty(tree.Root()));

  // A file its mode keeps from being written is not replaced, in a folder
  // that would take a new one (tried as a user without root's pass).
  const std::string kept = tree.Path("kept.csv");
  std::ofstream(kept) << "old\n";
  ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
  ASSERT_EQ(chmod(tree.Root().c_str(), 0777), 0);
  const std::string seen = testing_support::RunUnprivileged([&] {
    ManifestWriter read_only(kept, ManifestFormat::Csv, 0);
    return read_only.Open() ? std::string("opened") : read_only.File().FailureReason();
  });
  EXPECT_EQ(seen, "Permission denied");
  EXPECT_EQ(ReadWhole(kept), "old\n");
}

// Names that CSV and XML must quote or escape come back as they went in
// (in UTF-8), read by Python's own modules; what XML 1.0 cannot hold at all
// (C0 controls but tab, LF, CR) is U+FFFD there. A long name that is not
// UTF-8 has U+FFFD for each bad byte; a disk name that is not is code page
// 437 (a Floppy Name as typed).
TEST_F(ManifestFileTest, AwkwardNamesReadBackByPythonAsWritten) {
  struct Name {
    std::string written;
    std::string csv;  // as read back
    std::string xml;
    std::string disk = csv;  // the disk's name as read back from the CSV
    std::string rom = xml;   // the long name in the DAT's rom name
  };
  const Name names[] = {
      {"comma, name", "comma, name", "comma, name"},
      {"say \"hi\"", "say \"hi\"", "say \"hi\""},
      {"two\nlines\r\nhere", "two\nlines\r\nhere", "two\nlines\r\nhere"},
      {"line\nfeed", "line\nfeed", "line\nfeed"},
      {"tab\there", "tab\there", "tab\there"},
      {"bell\x07 esc\x1b", "bell\x07 esc\x1b", "bell\xEF\xBF\xBD esc\xEF\xBF\xBD"},
      {"<&'>", "<&'>", "<&'>"},
      {"\xC3\x9C"
       "bung \xE2\x98\xBA",
       "\xC3\x9C"
       "bung \xE2\x98\xBA",
       "\xC3\x9C"
       "bung \xE2\x98\xBA"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte", "bad \xC2\xA0 byte", "bad \xC2\xA0 byte",
       "bad \xEF\xBF\xBD byte"},
  };
  // One manifest at a time, as in a run (one file at a time is armed for a signal).
  for (const auto& [file, format] :
       {std::pair{"n.csv", ManifestFormat::Csv}, std::pair{"n.dat", ManifestFormat::Dat}}) {
    ManifestWriter writer(tree.Path(file), format, 0);
    ASSERT_TRUE(writer.Open());
    std::uint32_t number = 0;
    for (const Name& name : names) {
      ++number;
      const DiskRecord disk = Disk(number, name.written);
      // Code page 437 in the record: 81h is u with diaeresis, 01h a smiling face.
      EntryRecord entry = File(number,
                               "\\\x81"
                               "BER",
                               "\x01.TXT", "hello");
      entry.details.long_name = name.written;
      writer.DiskBegun(disk);
      writer.EntryRecorded(entry);
      writer.DiskEnded(disk);
    }
    writer.RunEnded(true);
    ASSERT_FALSE(writer.Failed()) << file;
  }

  const auto hex = [](std::string_view text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char ch : text) {
      out += digits[ch >> 4];
      out += digits[ch & 15];
    }
    return out;
  };
  std::string expected;
  for (std::size_t i = 0; i < std::size(names); ++i)
    expected += "csv " + hex(names[i].disk) + " " + hex(names[i].csv) + "\n";
  // The rom is named by the file's long name.
  for (std::size_t i = 0; i < std::size(names); ++i)
    expected += "xml " + hex(names[i].xml) + " " +
                hex("\xC3\xBC"
                    "BER\\" +
                    names[i].rom) +
                "\n";
  EXPECT_EQ(RunManifestCheck("name-bytes " + tree.Path("n.csv") + " " + tree.Path("n.dat")),
            expected);
}

}  // namespace
