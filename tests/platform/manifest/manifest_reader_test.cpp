/*
 * Reading manifests back: what the writer wrote comes back entry for entry
 * in both forms, and a file VORN did not write, or one damaged, cut short
 * or left incomplete, is refused with its line and reason.
 */
#include "platform/manifest/manifest_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/manifest/manifest_verify.h"
#include "platform/manifest/manifest_writer.h"
#include "tests/platform/manifest/manifest_records.h"
#include "tests/support/host_tree.h"

namespace {

using namespace platform;
using namespace manifest_testing;

std::vector<EntryRecord> SampleEntries() {
  EntryRecord readme = File(1, "\\DOCS", "README.TXT", "hello", kAttrReadOnly | kAttrArchive);
  readme.details.long_name = "Read, \"me\"\nfirst.txt";
  EntryRecord deleted = File(1, "\\", "?LD.TXT", "");
  deleted.state = EntryState::Deleted;
  deleted.sums.reset();
  EntryRecord damaged = File(1, "\\", "BAD.DAT", "");
  damaged.state = EntryState::Damaged;
  damaged.sums.reset();
  return {File(1, "\\", "DOCS", "", kAttrDirectory), readme, deleted, damaged,
          File(1, "\\", "EMPTY.TXT", "")};
}

std::string WrittenManifest(testing_support::HostTree& tree, ManifestFormat format) {
  const std::string path = tree.Path(format == ManifestFormat::Csv ? "m.csv" : "m.dat");
  ManifestWriter writer(path, format, 0);
  EXPECT_TRUE(writer.Open());
  writer.DiskBegun(Disk(1, "ONE, \"first\""));
  for (const EntryRecord& entry : SampleEntries())
    writer.EntryRecorded(entry);
  writer.DiskEnded(Disk(1, ""));
  writer.DiskBegun(Disk(2, "TWO"));
  writer.DiskEnded(Disk(2, ""));
  writer.RunEnded(true);
  return path;
}

TEST(ManifestReader, ReadsBackWhatTheWriterWrote) {
  testing_support::HostTree tree;
  ManifestProblem problem;
  const std::optional<Manifest> csv =
      ReadManifest(WrittenManifest(tree, ManifestFormat::Csv), problem);
  ASSERT_TRUE(csv) << problem.line << ": " << problem.reason;
  ASSERT_EQ(csv->disks.size(), 2u);
  EXPECT_EQ(csv->disks[0].name, "ONE, \"first\"");
  EXPECT_EQ(csv->disks[1].name, "TWO");
  EXPECT_EQ(csv->disks[0].image_file, "/disks/games1.img");
  EXPECT_EQ(csv->disks[0].image_sha256, std::string(64, 'a'));
  ASSERT_EQ(csv->disks[0].entries.size(), 5u);
  EXPECT_EQ(csv->entries, 5u);
  const ManifestEntry& readme = csv->disks[0].entries[1];
  EXPECT_EQ(readme.directory, "\\DOCS");
  EXPECT_EQ(readme.name, "README.TXT");
  EXPECT_EQ(readme.size, 5u);
  EXPECT_EQ(readme.date, "1991-03-07T09:05:58");
  EXPECT_EQ(readme.attributes, kAttrReadOnly | kAttrArchive);
  EXPECT_EQ(readme.sha1, "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d");
  EXPECT_EQ(readme.crc32, "3610a686");
  EXPECT_EQ(csv->disks[0].entries[2].state, EntryState::Deleted);
  EXPECT_EQ(csv->disks[0].entries[3].state, EntryState::Damaged);
  EXPECT_TRUE(csv->disks[0].entries[3].sha1.empty());

  // A DAT holds the files, by the names a copy of the disk has: no
  // directory, no deleted entry, no attributes.
  const std::optional<Manifest> dat =
      ReadManifest(WrittenManifest(tree, ManifestFormat::Dat), problem);
  ASSERT_TRUE(dat) << problem.line << ": " << problem.reason;
  EXPECT_EQ(dat->format, ManifestFormat::Dat);
  ASSERT_EQ(dat->disks.size(), 2u);
  EXPECT_EQ(dat->disks[0].name, "ONE, \"first\"");
  EXPECT_EQ(dat->disks[0].image_file, "/disks/games1.img");
  EXPECT_EQ(dat->disks[0].image_sha256, std::string(64, 'a'));
  ASSERT_EQ(dat->disks[0].entries.size(), 3u);
  const ManifestEntry& dat_readme = dat->disks[0].entries[0];
  EXPECT_EQ(dat_readme.directory, "\\DOCS");
  EXPECT_EQ(dat_readme.name, "Read, \"me\"\nfirst.txt");
  EXPECT_EQ(dat_readme.md5, "5d41402abc4b2a76b9719d911017c592");
  EXPECT_EQ(dat_readme.date, "1991-03-07T09:05:58");
  EXPECT_FALSE(dat_readme.attributes);
  EXPECT_EQ(dat->disks[0].entries[1].state, EntryState::Damaged);
  EXPECT_EQ(dat->disks[0].entries[2].directory, "\\");
}

// A DAT written before games held their image files and roms their long
// names still reads: its disks have no image file, its entries 8.3 names.
TEST(ManifestReader, ReadsADatOfTheEarlierForm) {
  std::istringstream in(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n\t<header>\n\t\t<name>VORN manifest</name>\n\t</header>\n"
      "\t<game name=\"Title v1.0 Disk 1/3\">\n"
      "\t\t<description>Title v1.0 Disk 1/3</description>\n"
      "\t\t<rom name=\"DOCS\\README.TXT\" size=\"5\" crc=\"3610a686\" "
      "md5=\"5d41402abc4b2a76b9719d911017c592\" sha1=\"aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d\" "
      "date=\"1991-03-07T09:05:58\"/>\n"
      "\t</game>\n\t<!-- end: complete -->\n</datafile>\n");
  ManifestProblem problem;
  const std::optional<Manifest> dat = ReadManifestFrom(in, problem);
  ASSERT_TRUE(dat) << problem.line << ": " << problem.reason;
  ASSERT_EQ(dat->disks.size(), 1u);
  EXPECT_EQ(dat->disks[0].name, "Title v1.0 Disk 1/3");
  EXPECT_TRUE(dat->disks[0].image_file.empty());
  ASSERT_EQ(dat->disks[0].entries.size(), 1u);
  EXPECT_EQ(dat->disks[0].entries[0].directory, "\\DOCS");
  EXPECT_EQ(dat->disks[0].entries[0].name, "README.TXT");
}

// A host file may pass 4 GB: its size is written and read back whole.
TEST(ManifestReader, ASizePast4GBComesBackWhole) {
  testing_support::HostTree tree;
  EntryRecord huge = File(1, "\\", "HUGE.ISO", "");
  huge.entry.Size = 5'000'000'000;
  huge.sums.reset();
  for (const ManifestFormat format : {ManifestFormat::Csv, ManifestFormat::Dat}) {
    const std::string path = tree.Path(format == ManifestFormat::Csv ? "h.csv" : "h.dat");
    ManifestWriter writer(path, format, 0);
    ASSERT_TRUE(writer.Open());
    writer.DiskBegun(Disk(1, "LARGE"));
    writer.EntryRecorded(huge);
    writer.DiskEnded(Disk(1, ""));
    writer.RunEnded(true);
    ManifestProblem problem;
    const std::optional<Manifest> manifest = ReadManifest(path, problem);
    ASSERT_TRUE(manifest) << problem.line << ": " << problem.reason;
    ASSERT_EQ(manifest->disks.at(0).entries.size(), 1u);
    EXPECT_EQ(manifest->disks[0].entries[0].size, 5'000'000'000u);
  }
}

// Each case changes one thing of a good manifest: the line and the reason
// the reader names.
TEST(ManifestReader, RefusesWhatVornDidNotWriteOrWhatIsDamaged) {
  testing_support::HostTree tree;
  const std::string csv = ReadWhole(WrittenManifest(tree, ManifestFormat::Csv));
  const std::string dat = ReadWhole(WrittenManifest(tree, ManifestFormat::Dat));
  const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const std::string csv_end = "end,,,,,,,,,complete,,,,,,,,,,,,\r\n";
  struct Case {
    std::string text;
    std::size_t line;
    const char* reason;  // the start of the reason
  };
  const Case cases[] = {
      {"", 0, "the file is empty"},
      {"name,size\r\nA.TXT,5\r\n", 1, "not a manifest VORN wrote"},
      {replaced(csv, "1991-03-07T09:05:58,R..A.", "1991-03-07,R..A."), 4,
       "date '1991-03-07' is not a date and time"},
      {replaced(csv, ",5,1991", ",5x,1991"), 4, "size '5x' is not a number"},
      {replaced(csv, "R..A.", "RA"), 4, "attributes 'RA' are not the five flags"},
      {replaced(csv, "R..A.,listed", "R..A.,gone"), 4, "state 'gone' is not listed"},
      {replaced(csv, "3610a686", "3610A686"), 4, "crc32 '3610A686' is not 8 hexadecimal"},
      {replaced(csv, ",aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d", ","), 4,
       "an entry with some of its sums"},
      {replaced(csv, "\r\nentry,\"ONE", "\r\nentry,\"TWO"), 3,
       "an entry of disk 'TWO, \"first\"' among"},
      {replaced(csv, "disk,\"ONE", "disc,\"ONE"), 2, "unknown record 'disc'"},
      {replaced(csv, ",,,complete", ",,complete"), 10, "21 fields where a row has 22"},
      {replaced(csv, csv_end, ""), 10, "the file ends without its end row"},
      {replaced(csv, csv_end, "end,,,,,,,,,incomplete,,,,,,,,,,,,\r\n"), 10,
       "the manifest is incomplete"},
      {csv + csv_end, 11, "a row after the end row"},
      {replaced(csv, "\"ONE, \"\"first\"\"\",/disks", "\"ONE, \"\"first\"\"\"x,/disks"), 2,
       "a quoted field is followed by more"},
      {replaced(csv, "README.TXT", "READ\xFF.TXT"), 4, "a field that is not UTF-8"},
      {csv.substr(0, csv.find("Read, ") + 6), 4, "a quoted field is not closed"},
      {replaced(dat, "VORN manifest", "Nintendo - Game Boy"), 5, "not a DAT file VORN wrote"},
      {replaced(dat, "<!-- end: complete -->", "<!-- end: incomplete -->"), 24,
       "the manifest is incomplete"},
      {dat.substr(0, dat.find("\t</game>")), 17, "the file ends inside a <game>"},
      {replaced(dat, "size=\"5\"", "size=\"5\" region=\"EU\""), 15, "an attribute 'region'"},
      {replaced(dat, "crc=\"3610a686\"", "crc=\"3610a68\""), 15, "crc '3610a68' is not 8"},
      {replaced(dat, "\"BAD.DAT\"", "\"B&AD.DAT\""), 16, "a bad character reference"},
      {replaced(dat, "image file: ", "image: "), 12, "a <comment> VORN does not write"},
      {replaced(dat, "image sha256: aaaa", "image sha256: aaa"), 13, "image sha256 'aaa"},
      {replaced(csv, std::string(64, 'a'), "abc"), 2, "image sha256 'abc' is not 64"},
      {replaced(csv, "README.TXT", std::string(1 << 20, 'R')), 4,
       "a row longer than 1048576 bytes"},
      {replaced(csv, "README.TXT", std::string(1 << 20, ',')), 4,
       "a row longer than 1048576 bytes"},
      {replaced(dat, "BAD.DAT", std::string(1 << 20, 'R')), 16,
       "a line longer than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    ManifestProblem problem;
    EXPECT_FALSE(ReadManifestFrom(in, problem)) << c.reason;
    EXPECT_EQ(problem.line, c.line) << c.reason << ": " << problem.reason;
    EXPECT_EQ(problem.reason.rfind(c.reason, 0), 0u) << problem.reason;
  }
  ManifestProblem problem;
  EXPECT_FALSE(ReadManifest(tree.Root(), problem));
  EXPECT_EQ(problem.reason, "Is a directory");
  EXPECT_FALSE(ReadManifest(tree.Path("none.csv"), problem));
  EXPECT_EQ(problem.reason, "No such file or directory");
}

// A host directory cannot hold a name twice, so a manifest that says one
// did is refused; an image's damaged directory can, and deleted entries may
// share a name anywhere.
TEST(ManifestReader, RefusesAPathTwiceOnAHostDirectorysDisk) {
  testing_support::HostTree tree;
  const std::string csv = ReadWhole(WrittenManifest(tree, ManifestFormat::Csv));
  // The text with the row holding what (one line) there twice.
  const auto row_twice = [&](std::string_view what) {
    const std::size_t row = csv.rfind("\r\n", csv.find(what)) + 2;
    const std::size_t row_end = csv.find("\r\n", row) + 2;
    std::string text = csv;
    return text.insert(row_end, csv.substr(row, row_end - row));
  };
  const std::string twice = row_twice("\\DOCS,README.TXT");
  const std::string deleted_twice = row_twice("?LD.TXT");
  const auto on_host = [](std::string text) {
    return text.replace(text.find(",FAT12,"), 7, ",host,");
  };
  struct Case {
    std::string text;
    bool read;
  };
  const Case cases[] = {
      {on_host(twice), false},
      {twice, true},
      {on_host(deleted_twice), true},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    ManifestProblem problem;
    EXPECT_EQ(ReadManifestFrom(in, problem).has_value(), c.read) << problem.reason;
    if (!c.read) {
      EXPECT_EQ(problem.line, 6u);  // the row before has a line end in a field
      EXPECT_EQ(problem.reason,
                "the entry '\\DOCS\\README.TXT' is on its disk twice (line 4 has it already)");
    }
  }
}

}  // namespace

namespace {

MemberRecord Member(std::string archive, std::string name, std::string_view content) {
  MemberRecord member;
  member.disk = 1;
  member.archive = std::move(archive);
  member.name = std::move(name);
  member.format = "ZIP";
  member.bytes = content.size();
  member.dos_date_time = testing_support::PackedTime(1992, 5, 1, 10, 0, 0);
  member.sums = SumsOf(content);
  member.method = "deflated";
  member.stored_crc = Crc32Text(member.sums->crc32);
  return member;
}

// Members written after their archive's entry come back as entries of its
// disk, with their archive's path as their directory (CSV) or under its rom
// name (DAT, a step that climbs out written "_"); a listing's early end
// is no entry; the verifier compares members as entries.
TEST(ManifestReader, ArchivesMembersComeBackAsEntriesAndVerify) {
  testing_support::HostTree tree;
  const EntryRecord archive = File(1, "\\PKGS", "PKG.ZIP", "zip bytes");
  MemberRecord manual = Member("\\PKGS\\PKG.ZIP", "DOCS/MANUAL.TXT", "manual");
  MemberRecord climber = Member("\\PKGS\\PKG.ZIP>INNER.ZIP", "../../C:/EVIL.TXT", "evil");
  MemberRecord lost = Member("\\PKGS\\PKG.ZIP", "GONE.TXT", "");
  lost.state = EntryState::NotDecoded;
  lost.sums.reset();
  lost.reason = "deflate64";
  ArchiveRecord cut;
  cut.disk = 1;
  cut.path = "\\PKGS\\PKG.ZIP";
  cut.format = "ZIP";
  cut.members = 3;
  cut.reason = "a damaged central directory entry at byte 99";
  std::string text;
  for (const ManifestFormat format : {ManifestFormat::Csv, ManifestFormat::Dat}) {
    const std::string path = tree.Path(format == ManifestFormat::Csv ? "m.csv" : "m.dat");
    {
      ManifestWriter writer(path, format, 0);
      ASSERT_TRUE(writer.Open());
      writer.DiskBegun(Disk(1, "ONE"));
      writer.EntryRecorded(File(1, "\\", "PKGS", "", kAttrDirectory));
      writer.EntryRecorded(archive);
      for (const MemberRecord* member : {&manual, &climber, &lost})
        writer.MemberRecorded(archive, *member);
      writer.ArchiveEnded(archive, cut);
      writer.DiskEnded(Disk(1, ""));
      writer.RunEnded(true);
    }
    ManifestProblem problem;
    const std::optional<Manifest> manifest = ReadManifest(path, problem);
    ASSERT_TRUE(manifest) << problem.line << ": " << problem.reason;
    const std::vector<ManifestEntry>& entries = manifest->disks.at(0).entries;
    if (format == ManifestFormat::Csv) {
      text = ReadWhole(path);
      ASSERT_EQ(entries.size(), 5u);
      EXPECT_TRUE(entries[2].member);
      EXPECT_EQ(entries[2].directory, "\\PKGS\\PKG.ZIP");
      EXPECT_EQ(entries[2].name, "DOCS/MANUAL.TXT");
      EXPECT_EQ(entries[2].method, "deflated");
      EXPECT_EQ(entries[2].stored_crc, entries[2].crc32);
      EXPECT_EQ(entries[3].directory, "\\PKGS\\PKG.ZIP>INNER.ZIP");
      EXPECT_EQ(entries[3].name, "../../C:/EVIL.TXT");
      EXPECT_EQ(entries[4].state, EntryState::NotDecoded);
      EXPECT_TRUE(entries[4].sha1.empty());
    } else {
      ASSERT_EQ(entries.size(), 4u);
      EXPECT_EQ(entries[1].directory, "\\PKGS\\PKG.ZIP\\DOCS");
      EXPECT_EQ(entries[1].name, "MANUAL.TXT");
      EXPECT_EQ(entries[2].directory, "\\PKGS\\PKG.ZIP\\INNER.ZIP\\_\\_\\_");
      EXPECT_EQ(entries[3].state, EntryState::Damaged);  // nodump
    }

    ManifestVerifier verifier(*manifest);
    verifier.DiskBegun(Disk(1, "ONE"));
    verifier.EntryRecorded(File(1, "\\", "PKGS", "", kAttrDirectory));
    verifier.EntryRecorded(archive);
    MemberRecord changed = manual;
    changed.sums = SumsOf("MANUAL");
    for (const MemberRecord* member : {&changed, &climber, &lost})
      verifier.MemberRecorded(archive, *member);
    verifier.DiskEnded(Disk(1, ""));
    verifier.RunEnded(true);
    ASSERT_EQ(verifier.Differences(), 1u) << verifier.Summary("m");
    EXPECT_EQ(verifier.All()[0].kind, DifferenceKind::Changed);
    EXPECT_EQ(verifier.All()[0].name, "DOCS/MANUAL.TXT");
  }
  // The member rows: the disk's columns, its own, then method and stored check.
  EXPECT_NE(text.find("\r\nmember,ONE,/disks/games1.img,\\PKGS\\PKG.ZIP,GONE.TXT,,0,"
                      "1992-05-01T10:00:00,,not decoded,,,,,,,,,,,,deflate64,deflated,00000000\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nmember,ONE,/disks/games1.img,\\PKGS\\PKG.ZIP,,,,,,damaged,,,,,,,,,,,,"
                      "the listing ends early: a damaged central directory entry at byte 99,ZIP,"
                      "\r\n"),
            std::string::npos)
      << text;
}

}  // namespace
