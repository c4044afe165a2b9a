/*
 * The catalogue written from records made here and read back with SQL and
 * --find's search: two disks and their rows, names of any bytes, a disk
 * catalogued again (replaced, or moved), a run that ends in the middle of a
 * disk, a full file, and the files a catalogue refuses to be.
 */
#include "platform/catalogue/catalogue_writer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/catalogue/catalogue_find.h"
#include "platform/catalogue/catalogue_schema.h"
#include "tests/platform/manifest/manifest_records.h"
#include "tests/support/host_tree.h"

namespace {

using namespace platform;
using namespace manifest_testing;
using namespace std::string_literals;

constexpr std::time_t kWhen = 668336700;  // 1991-03-07 09:05 UTC

// What a run's writer told at its end.
struct RunOutcome {
  std::uint32_t disks_recorded = 0;
  std::vector<std::string> failures;
  std::vector<std::string> notes;
};

// A catalogue file in a temporary folder, written by runs of records.
class CatalogueFile : public ::testing::Test {
 protected:
  std::string Path() const { return tree_.Path("cat.sqlite"); }

  // Writes the disks (each with its entries) as one run; complete as the run ends.
  RunOutcome Run(const std::vector<std::pair<DiskRecord, std::vector<EntryRecord>>>& disks,
                      bool complete = true, const std::string& pragma = {}) {
    return RunWith(
        [&](CatalogueWriter& writer) {
          for (const auto& [disk, entries] : disks) {
            writer.DiskBegun(disk);
            for (const EntryRecord& entry : entries)
              writer.EntryRecorded(entry);
            writer.DiskEnded(disk);
          }
        },
        complete, pragma);
  }

  // A run whose records records gives the started writer.
  RunOutcome RunWith(const std::function<void(CatalogueWriter&)>& records, bool complete = true,
                     const std::string& pragma = {}) {
    OpenedCatalogue opened = OpenCatalogueForWriting(Path());
    EXPECT_EQ(opened.problem, "");
    if (!pragma.empty())
      opened.db.Exec(pragma);
    CatalogueWriter writer(Path(), std::move(opened.db), BoxOfImages({tree_.Path("box/a.img")}),
                           kWhen, [](char) { return std::string(); });
    writer.Start();
    records(writer);
    writer.RunEnded(complete);
    return {writer.DisksRecorded(), writer.Failures(), writer.Notes()};
  }

  // The rows of an SQL query, a line each, columns joined by "|".
  std::vector<std::string> Rows(const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    } else {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
          if (i > 0)
            row += '|';
          const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, i));
          row.append(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
        }
        rows.push_back(row);
      }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }

  // What --find prints for query, and its status.
  std::pair<int, std::string> Find(const std::string& query, FindFormat format = FindFormat::Text,
                                   bool duplicates = false) {
    std::FILE* out = std::tmpfile();
    const int status = RunFind({Path(), query, duplicates, format}, out);
    std::rewind(out);
    std::string text;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, out)) > 0)
      text.append(chunk, got);
    std::fclose(out);
    return {status, text};
  }

  testing_support::HostTree tree_;
};

std::pair<DiskRecord, std::vector<EntryRecord>> GamesDisk(const std::string& image) {
  DiskRecord disk = Disk(1, "GAMES 1", image);
  disk.files = 3;
  EntryRecord readme = File(1, "\\", "README.TXT", "hello");
  readme.page = 2;
  EntryRecord odd = File(1, "\\DOCS", "ODD~1.TXT", "hello");
  odd.details.long_name = "odd\x01\xff" "name.txt"s;
  odd.details.first_cluster = 9;
  EntryRecord docs = File(1, "\\", "DOCS", "", kAttrDirectory);
  EntryRecord gone = File(1, "\\DOCS", "?LD.TXT", "", kAttrArchive);
  gone.state = EntryState::Deleted;
  gone.sums.reset();
  return {disk, {readme, docs, odd, gone}};
}

std::pair<DiskRecord, std::vector<EntryRecord>> ToolsDisk(const std::string& image) {
  DiskRecord disk = Disk(2, "TOOLS", image);
  disk.image_sha256 = std::string(64, 'b');
  EntryRecord zip = File(2, "\\", "PKZIP.EXE", std::string(5000, 'z'));
  return {disk, {zip}};
}

TEST_F(CatalogueFile, DisksAndEntriesAreRecordedAndFound) {
  tree_.File("box/a.img");
  const RunOutcome writer =
      Run({GamesDisk(tree_.Path("box/a.img")), ToolsDisk(tree_.Path("box/b.img"))});
  EXPECT_EQ(writer.disks_recorded, 2u);
  EXPECT_TRUE(writer.failures.empty());
  EXPECT_EQ(Rows("SELECT b.name, d.floppy_name, d.label, d.serial, d.format, d.files FROM disks d "
                 "JOIN boxes b ON b.id = d.box_id ORDER BY d.id"),
            (std::vector<std::string>{"box|GAMES 1|GAMES_1|1A2B-3C4D|1.44 MB|3",
                                      "box|TOOLS|GAMES_1|1A2B-3C4D|1.44 MB|0"}));
  EXPECT_EQ(Rows("SELECT directory, name, long_name, size, state, crc32, page FROM files "
                 "WHERE disk = 'GAMES 1'"),
            (std::vector<std::string>{"\\|README.TXT||5|listed|3610a686|2",
                                      "\\|DOCS||0|listed||",
                                      "\\DOCS|ODD~1.TXT|odd\x01\xff" "name.txt|5|listed|3610a686|"s,
                                      "\\DOCS|?LD.TXT||0|deleted||"}));
  EXPECT_EQ(Rows("SELECT DISTINCT date FROM files"), std::vector<std::string>{"1991-03-07T09:05:58"});
  EXPECT_EQ(Rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});

  // Each sum through its index: the two files of "hello", the deleted one left out.
  for (const char* sum : {"crc32:3610a686", "md5:5d41402a", "md5:5D41402ABC4B2A76B9719D911017C592",
                          "sha1:aaf4c61d", "sha1:aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d"}) {
    const auto [sum_status, found] = Find(sum);
    EXPECT_EQ(sum_status, 0) << sum;
    EXPECT_EQ(std::count(found.begin(), found.end(), '\n'), 2) << sum << ": " << found;
  }
  // The first four bytes alike, the rest of the prefix not.
  EXPECT_EQ(Find("md5:5d41402abd").first, 1);

  EXPECT_EQ(Find("readme"),
            std::make_pair(0, "box  GAMES 1 (" + tree_.Path("box/a.img") +
                                  ")  \\README.TXT  5  1991-03-07 09:05  page 2\n"));
  // A name of any bytes is found by its bytes and written back as they are.
  const auto [status, csv] = Find(std::string("\x01\xff", 2), FindFormat::Csv);
  EXPECT_EQ(status, 0);
  EXPECT_NE(csv.find("ODD~1.TXT,odd\x01\xff" "name.txt,5,"s), std::string::npos)
      << csv;
  const std::string deleted = Find("deleted:yes").second;
  EXPECT_NE(deleted.find("\\DOCS\\?LD.TXT  0  1991-03-07 09:05  (deleted)\n"), std::string::npos)
      << deleted;
  EXPECT_EQ(Find("nothing*").first, 1);
  const auto [duplicates_status, duplicates] = Find("", FindFormat::Text, /*duplicates=*/true);
  EXPECT_EQ(duplicates_status, 0);
  EXPECT_TRUE(duplicates.starts_with("5 bytes, 2 copies, sha1 aaf4c61d")) << duplicates;
}

TEST_F(CatalogueFile, ADiskCataloguedAgainReplacesItsRecord) {
  Run({GamesDisk(tree_.Path("box/a.img"))});
  Run({GamesDisk(tree_.Path("box/a.img"))});
  EXPECT_EQ(Rows("SELECT count(*) FROM disks"), std::vector<std::string>{"1"});
  EXPECT_EQ(Rows("SELECT count(*) FROM entries"), std::vector<std::string>{"4"});
  EXPECT_EQ(Rows("SELECT count(*) FROM directories"), std::vector<std::string>{"2"});
  // Found once, not once for each time it was catalogued.
  const std::string found = Find("*.txt").second;
  EXPECT_EQ(std::count(found.begin(), found.end(), '\n'), 2) << found;
}

TEST_F(CatalogueFile, TheSameBytesAtAPathThatIsGoneAreRecordedAsMoved) {
  Run({GamesDisk(tree_.Path("box/old.img"))});  // no such file: it has gone
  tree_.File("box/new.img");
  const RunOutcome writer = Run({GamesDisk(tree_.Path("box/new.img"))});
  EXPECT_EQ(Rows("SELECT image_file, moved_from FROM disks"),
            std::vector<std::string>{tree_.Path("box/new.img") + "|" + tree_.Path("box/old.img")});
  ASSERT_EQ(writer.notes.size(), 1u);
  EXPECT_NE(writer.notes[0].find("recorded as moved"), std::string::npos);
  // A copy whose first path still holds it is a disk of its own.
  tree_.File("box/copy.img");
  Run({GamesDisk(tree_.Path("box/copy.img"))});
  EXPECT_EQ(Rows("SELECT count(*) FROM disks"), std::vector<std::string>{"2"});
}

TEST_F(CatalogueFile, ARunEndedInTheMiddleOfADiskLeavesTheCatalogueAsItWas) {
  Run({GamesDisk(tree_.Path("box/a.img"))});
  {
    OpenedCatalogue opened = OpenCatalogueForWriting(Path());
    CatalogueWriter writer(Path(), std::move(opened.db), {}, kWhen, {});
    writer.Start();
    auto [disk, entries] = GamesDisk(tree_.Path("box/a.img"));
    writer.DiskBegun(disk);
    writer.EntryRecorded(entries[0]);
    writer.RunEnded(false);
    EXPECT_EQ(writer.DisksRecorded(), 0u);
  }
  EXPECT_EQ(Rows("SELECT count(*) FROM entries"), std::vector<std::string>{"4"});
  EXPECT_EQ(Rows("SELECT floppy_name, files FROM disks"), std::vector<std::string>{"GAMES 1|3"});
}

TEST_F(CatalogueFile, AFullFileLosesOnlyTheDiskBeingWritten) {
  Run({ToolsDisk(tree_.Path("box/b.img"))});
  auto big = GamesDisk(tree_.Path("box/big.img"));
  for (int i = 0; i < 3000; ++i) {
    std::string name = "F";
    name.append(std::to_string(i)).append(".TXT");
    big.second.push_back(File(1, "\\MANY", name, std::to_string(i)));
  }
  const std::string pages = Rows("PRAGMA page_count").front();
  const RunOutcome writer =
      Run({big, GamesDisk(tree_.Path("box/a.img"))}, true,
          "PRAGMA max_page_count=" + std::to_string(std::stoi(pages) + 2));
  ASSERT_EQ(writer.failures.size(), 1u);
  EXPECT_NE(writer.failures[0].find("the disk is full; disk GAMES 1 (" + tree_.Path("box/big.img")),
            std::string::npos)
      << writer.failures[0];
  EXPECT_EQ(writer.disks_recorded, 1u);
  EXPECT_EQ(Rows("SELECT image_file FROM disks ORDER BY id"),
            (std::vector<std::string>{tree_.Path("box/b.img"), tree_.Path("box/a.img")}));
  EXPECT_EQ(Rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(CatalogueFile, FilesThatAreNoCatalogueAreRefusedByName) {
  const auto write = [&](const std::string& bytes) {
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << bytes;
  };
  const auto problem = [&] { return OpenCatalogueForWriting(Path()).problem; };
  write("just some text\n");
  EXPECT_EQ(problem(), "vorn: catalogue " + Path() + ": not a VORN catalogue (not an SQLite database)");
  EXPECT_EQ(OpenCatalogueForReading(Path()).problem, problem());

  std::remove(Path().c_str());
  EXPECT_EQ(problem(), "");  // made anew
  sqlite3* db = nullptr;
  sqlite3_open(Path().c_str(), &db);
  sqlite3_exec(db, "PRAGMA user_version=3", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(problem(), "vorn: catalogue " + Path() +
                           ": a catalogue of a newer VORN (schema version 3; this VORN reads up "
                           "to version 2)");

  std::remove(Path().c_str());
  sqlite3_open(Path().c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE songs(title)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(problem(), "vorn: catalogue " + Path() +
                           ": not a VORN catalogue (an SQLite database of another program)");

  EXPECT_EQ(OpenCatalogueForWriting(tree_.Path("none/cat.sqlite")).problem,
            "vorn: catalogue " + tree_.Path("none/cat.sqlite") + ": there is no folder " +
                tree_.Path("none"));
  EXPECT_TRUE(OpenCatalogueForReading(tree_.Path("missing.sqlite"))
                  .problem.ends_with("there is none (a run makes it with --catalogue " +
                                     tree_.Path("missing.sqlite") + ")"));
}

MemberRecord Member(std::string archive, std::uint32_t depth, std::string name,
                    std::string_view content) {
  MemberRecord member;
  member.disk = 1;
  member.archive = std::move(archive);
  member.depth = depth;
  member.format = "ZIP";
  member.name = std::move(name);
  member.bytes = content.size();
  member.dos_date_time = testing_support::PackedTime(1993, 2, 1, 2, 4, 0);
  member.sums = SumsOf(content);
  member.method = "deflated";
  member.stored_crc = "0badf00d";
  return member;
}

// A disk with \PKGS\PKG.ZIP, whose members are a file in a folder, a copy
// of README.TXT, an archive inside with one member, and a member with no
// date that is not decoded; its listing ends early. A file after it in \PKGS.
void RecordArchiveDisk(CatalogueWriter& writer, const std::string& image) {
  const DiskRecord disk = Disk(1, "GAMES 1", image);
  writer.DiskBegun(disk);
  writer.EntryRecorded(File(1, "\\", "README.TXT", "hello"));
  writer.EntryRecorded(File(1, "\\", "PKGS", "", kAttrDirectory));
  EntryRecord zip = File(1, "\\PKGS", "PKG.ZIP", std::string(300, 'p'));
  zip.page = 4;
  writer.EntryRecorded(zip);
  const std::string outer = "\\PKGS\\PKG.ZIP";
  writer.MemberRecorded(zip, Member(outer, 1, "DOCS/MANUAL.TXT", "the manual"));
  writer.MemberRecorded(zip, Member(outer, 1, "HELLO.TXT", "hello"));
  writer.MemberRecorded(zip, Member(outer, 1, "INNER.ZIP", std::string(90, 'i')));
  writer.MemberRecorded(zip, Member(outer + ">INNER.ZIP", 2, "DEEP.TXT", "deep down"));
  writer.ArchiveEnded(zip, {1, outer + ">INNER.ZIP", 2, "ZIP", 1, ""});
  MemberRecord old = Member(outer, 1, "OLD.DOC", "");
  old.dos_date_time = 0;
  old.sums.reset();
  old.bytes = 77;
  old.state = EntryState::NotDecoded;
  old.method = "imploded";
  old.reason = "imploded";
  writer.MemberRecorded(zip, old);
  writer.ArchiveEnded(zip, {1, outer, 1, "ZIP", 4, "a damaged header"});
  writer.EntryRecorded(File(1, "\\PKGS", "OTHER.TXT", "other"));
  writer.DiskEnded(disk);
}

TEST_F(CatalogueFile, ArchivesMembersAreRowsUnderTheirArchiveAndFoundWithIt) {
  const std::string image = tree_.Path("box/a.img");
  ASSERT_EQ(RunWith([&](CatalogueWriter& writer) { RecordArchiveDisk(writer, image); })
                .disks_recorded,
            1u);
  // Each member under the row of its archive, with the archive's path as directory.
  EXPECT_EQ(Rows("SELECT d.path, e.name, p.name, e.size, e.date, e.state, e.page, m.method, "
                 "m.stored_crc FROM entries e JOIN directories d ON d.id = e.directory_id "
                 "JOIN entries p ON p.id = e.parent_id LEFT JOIN members m ON m.id = e.id "
                 "ORDER BY e.id"),
            (std::vector<std::string>{
                "\\PKGS\\PKG.ZIP|DOCS/MANUAL.TXT|PKG.ZIP|10|19930201020400|0|4|deflated|0badf00d",
                "\\PKGS\\PKG.ZIP|HELLO.TXT|PKG.ZIP|5|19930201020400|0|4|deflated|0badf00d",
                "\\PKGS\\PKG.ZIP|INNER.ZIP|PKG.ZIP|90|19930201020400|0|4|deflated|0badf00d",
                "\\PKGS\\PKG.ZIP>INNER.ZIP|DEEP.TXT|INNER.ZIP|9|19930201020400|0|4|deflated|0badf00d",
                "\\PKGS\\PKG.ZIP|OLD.DOC|PKG.ZIP|77|0|5|4|imploded|0badf00d"}));
  EXPECT_EQ(Rows("SELECT e.name, a.format, a.members, a.listing_ended FROM archives a "
                 "JOIN entries e ON e.id = a.id ORDER BY a.id"),
            (std::vector<std::string>{"PKG.ZIP|ZIP|4|a damaged header", "INNER.ZIP|ZIP|1|"}));
  // The file after the archive is in its own directory again.
  EXPECT_EQ(Rows("SELECT directory, state, date FROM files WHERE name = 'OTHER.TXT' OR "
                 "name = 'OLD.DOC'"),
            (std::vector<std::string>{"\\PKGS\\PKG.ZIP|not decoded|", "\\PKGS|listed|1991-03-07T09:05:58"}));
  EXPECT_EQ(Rows("SELECT count(*) FROM directories"), std::vector<std::string>{"4"});

  const std::string where = "box  GAMES 1 (" + image + ")  ";
  // query -> the lines found
  const std::pair<std::string, std::string> cases[] = {
      {"manual", where + "\\PKGS\\PKG.ZIP>DOCS/MANUAL.TXT  10  1993-02-01 02:04  page 4\n"},
      {"manual.*", where + "\\PKGS\\PKG.ZIP>DOCS/MANUAL.TXT  10  1993-02-01 02:04  page 4\n"},
      {"docs/*", where + "\\PKGS\\PKG.ZIP>DOCS/MANUAL.TXT  10  1993-02-01 02:04  page 4\n"},
      {"deep", where + "\\PKGS\\PKG.ZIP>INNER.ZIP>DEEP.TXT  9  1993-02-01 02:04  page 4\n"},
      {"sha1:" + HexText(SumsOf("deep down").sha1).substr(0, 10),
       where + "\\PKGS\\PKG.ZIP>INNER.ZIP>DEEP.TXT  9  1993-02-01 02:04  page 4\n"},
      {"size>76 size<78", where + "\\PKGS\\PKG.ZIP>OLD.DOC  77  page 4  (not decoded)\n"},
      {"date>1993-01-01", where + "\\PKGS\\PKG.ZIP>DOCS/MANUAL.TXT  10  1993-02-01 02:04  page 4\n" +
                              where + "\\PKGS\\PKG.ZIP>HELLO.TXT  5  1993-02-01 02:04  page 4\n" +
                              where + "\\PKGS\\PKG.ZIP>INNER.ZIP  90  1993-02-01 02:04  page 4\n" +
                              where + "\\PKGS\\PKG.ZIP>INNER.ZIP>DEEP.TXT  9  1993-02-01 02:04  page 4\n"},
      {"date<1992-01-01 *.doc", ""},
  };
  for (const auto& [query, lines] : cases)
    EXPECT_EQ(Find(query).second, lines) << query;
  EXPECT_NE(Find("deep", FindFormat::Csv).second.find("\\PKGS\\PKG.ZIP>INNER.ZIP,DEEP.TXT,,9,"),
            std::string::npos);

  // A member and a file of the same contents are copies.
  const std::string duplicates = Find("", FindFormat::Text, /*duplicates=*/true).second;
  EXPECT_EQ(duplicates, "5 bytes, 2 copies, sha1 " + HexText(SumsOf("hello").sha1) + "\n  " +
                            where + "\\README.TXT  5  1991-03-07 09:05\n  " + where +
                            "\\PKGS\\PKG.ZIP>HELLO.TXT  5  1993-02-01 02:04  page 4\n");

  // Catalogued again: its members and archives once.
  RunWith([&](CatalogueWriter& writer) { RecordArchiveDisk(writer, image); });
  EXPECT_EQ(Rows("SELECT count(*) FROM entries UNION ALL SELECT count(*) FROM members UNION ALL "
                 "SELECT count(*) FROM archives UNION ALL SELECT count(*) FROM directories"),
            (std::vector<std::string>{"9", "5", "2", "4"}));
}

TEST_F(CatalogueFile, AnOlderCatalogueIsBroughtUpToDate) {
  Run({GamesDisk(tree_.Path("box/a.img"))});
  sqlite3* db = nullptr;
  sqlite3_open(Path().c_str(), &db);
  sqlite3_exec(db, "DROP TABLE members; DROP TABLE archives; PRAGMA user_version=1", nullptr,
               nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_TRUE(OpenCatalogueForReading(Path()).problem.ends_with(
      "a catalogue of an older VORN (schema version 1); a run with --catalogue brings it up to "
      "date"));
  const std::string image = tree_.Path("box/b.img");
  RunWith([&](CatalogueWriter& writer) { RecordArchiveDisk(writer, image); });
  EXPECT_EQ(Rows("PRAGMA user_version"), std::vector<std::string>{"2"});
  EXPECT_EQ(Find("readme").first, 0);
  EXPECT_EQ(Find("deep").first, 0);
}

TEST(CatalogueDefault, FromTheEnvironment) {
  EXPECT_EQ(DefaultCataloguePath("/c/mine.sqlite", "/xdg", "/home/u"), "/c/mine.sqlite");
  EXPECT_EQ(DefaultCataloguePath(nullptr, "/xdg/", "/home/u"), "/xdg/vorn/catalogue.sqlite");
  EXPECT_EQ(DefaultCataloguePath("", "relative", "/home/u"),
            "/home/u/.local/share/vorn/catalogue.sqlite");
  EXPECT_EQ(DefaultCataloguePath(nullptr, nullptr, nullptr), "");
}

}  // namespace
