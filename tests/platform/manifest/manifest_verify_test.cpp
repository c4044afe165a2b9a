/*
 * Verifying a run against a manifest: a table of runs against one earlier
 * run, each giving its differences; disks known by their images; an
 * earlier DAT; the summary, the report and the exit status; the same read
 * a disk at a time from the manifest's file, and that file changed meanwhile.
 */
#include "platform/manifest/manifest_verify.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/manifest/manifest_writer.h"
#include "tests/platform/manifest/manifest_records.h"
#include "tests/support/host_tree.h"

namespace {

using namespace platform;
using namespace manifest_testing;

// A run: disks, each with its image file, the image's SHA-256 and its entries.
struct RunDisk {
  std::string name;
  std::vector<EntryRecord> entries;
  std::string image = "/disks/" + name + ".img";
  std::string sha256 = Sha256Of(name);

  // 64 hexadecimal digits that stand for the bytes of an image called name.
  static std::string Sha256Of(const std::string& name) {
    return HexText(SumsOf(name).sha1) + std::string(24, '0');
  }
};
using Catalogue = std::vector<RunDisk>;

void Feed(RecordSink& sink, const Catalogue& run, bool complete = true) {
  std::uint32_t number = 0;
  for (const RunDisk& disk : run) {
    DiskRecord record = Disk(++number, disk.name, disk.image);
    record.image_sha256 = disk.sha256;
    sink.DiskBegun(record);
    for (EntryRecord entry : disk.entries) {
      entry.disk = number;
      sink.EntryRecorded(entry);
    }
    sink.DiskEnded(record);
  }
  sink.RunEnded(complete);
}

Manifest ManifestOf(const Catalogue& run, ManifestFormat format) {
  testing_support::HostTree tree;
  ManifestWriter writer(tree.Path("m"), format, 0);
  EXPECT_TRUE(writer.Open());
  Feed(writer, run);
  ManifestProblem problem;
  std::optional<Manifest> manifest = ReadManifest(tree.Path("m"), problem);
  EXPECT_TRUE(manifest) << problem.reason;
  return manifest ? *manifest : Manifest{};
}

// Each difference as "KIND DISK PATH (FIELDS)".
std::vector<std::string> Named(const ManifestVerifier& verifier) {
  std::vector<std::string> named;
  for (const Difference& difference : verifier.All()) {
    std::string text = std::string(DifferenceKindText(difference.kind)) + " " + difference.disk;
    if (!difference.name.empty())
      text += " " + EntryPath(difference.directory, difference.name);
    for (std::size_t i = 0; i < difference.fields.size(); ++i) {
      text += (i == 0 ? " (" : ", ") + difference.fields[i].field;
      if (difference.kind == DifferenceKind::RenamedDisk)
        text += " " + difference.fields[i].before + " -> " + difference.fields[i].now;
    }
    if (!difference.fields.empty())
      text += ")";
    named.push_back(text);
  }
  return named;
}

EntryRecord Deleted(std::string name) {
  EntryRecord entry = File(0, "\\", std::move(name), "");
  entry.state = EntryState::Deleted;
  entry.sums.reset();
  return entry;
}

EntryRecord WithLongName(EntryRecord entry, std::string long_name) {
  entry.details.long_name = std::move(long_name);
  return entry;
}

Catalogue Before() {
  return {
      {"ONE",
       {WithLongName(File(0, "\\", "DOCS", "", kAttrDirectory), "Documents"),
        WithLongName(File(0, "\\DOCS", "README.TXT", "hello"), "Read me.txt"),
        File(0, "\\", "GAME.EXE", "MZ..."), File(0, "\\", "OLD.TXT", "old"), Deleted("?ONE.TXT")}},
      {"TWO", {File(0, "\\", "SAVE.DAT", "level 3")}}};
}

TEST(ManifestVerify, EachKindOfDifferenceIsNamed) {
  struct Case {
    const char* what;
    std::function<void(Catalogue&)> change;
    std::vector<std::string> differences;
    ManifestFormat format = ManifestFormat::Csv;
  };
  const Case cases[] = {
      {"the same run", [](Catalogue&) {}, {}},
      {"one file changed, one removed, one added",
       [](Catalogue& run) {
         run[0].entries[1] = File(0, "\\DOCS", "README.TXT", "HELLO");
         run[0].entries.erase(run[0].entries.begin() + 3);
         run[0].entries.push_back(File(0, "\\DOCS", "NEW.TXT", "new"));
       },
       {"changed ONE \\DOCS\\README.TXT (crc32, md5, sha1)", "new ONE \\DOCS\\NEW.TXT",
        "missing ONE \\OLD.TXT"}},
      {"an image changed in its place is the same disk",
       [](Catalogue& run) {
         run[1].sha256 = RunDisk::Sha256Of("TWO saved again");
         run[1].entries[0] = File(0, "\\", "SAVE.DAT", "level 4");
       },
       {"changed TWO \\SAVE.DAT (crc32, md5, sha1)"}},
      {"size, date and attributes",
       [](Catalogue& run) {
         run[0].entries[2] = File(0, "\\", "GAME.EXE", "MZ....", kAttrReadOnly | kAttrArchive);
         run[0].entries[3].entry.Time += 1;
       },
       {"changed ONE \\GAME.EXE (size, attributes, crc32, md5, sha1)",
        "changed ONE \\OLD.TXT (date)"}},
      {"sums are compared only where both sides have them",
       [](Catalogue& run) {
         for (EntryRecord& entry : run[0].entries)
           entry.sums.reset();
       },
       {}},
      {"a file that cannot be read any more",
       [](Catalogue& run) {
         run[0].entries[2].state = EntryState::Damaged;
         run[0].entries[2].sums.reset();
       },
       {"changed ONE \\GAME.EXE (state)"}},
      {"deleted entries are not compared",
       [](Catalogue& run) {
         run[0].entries.pop_back();
         run[0].entries.push_back(Deleted("?THER.TXT"));
       },
       {}},
      {"a disk missing and a disk new",
       [](Catalogue& run) {
         run[1] = {"THREE", run[1].entries};
       },
       {"new disk THREE", "missing disk TWO"}},
      {"disks are known by their images, not their Floppy Names",
       [](Catalogue& run) { std::swap(run[0].name, run[1].name); },
       {}},
      {"one disk of a set gone: the names after it shift onto it",
       [](Catalogue& run) {
         run.erase(run.begin());
         run[0].name = "ONE";
       },
       {"missing disk ONE"}},
      {"an image moved or renamed with the same bytes",
       [](Catalogue& run) { run[1].image = "/disks/old/TWO (copy).img"; },
       {"renamed TWO (image file /disks/TWO.img -> /disks/old/TWO (copy).img)"}},
      {"the whole collection moved",
       [](Catalogue& run) {
         for (RunDisk& disk : run)
           disk.image = "/mnt/backup" + disk.image;
       },
       {}},
      {"a second image of the same bytes is a new disk",
       [](Catalogue& run) {
         run.push_back(run[1]);
         run[2].image = "/disks/TWO again.img";
       },
       {"new disk TWO"}},
      {"against a DAT: files only, without attributes",
       [](Catalogue& run) {
         run[0].entries[0].entry.Time += 1;
         run[0].entries[2].entry.Attr |= kAttrHidden;
         run[0].entries[3].entry.Size = 4;
       },
       {"changed ONE \\OLD.TXT (size)"},
       ManifestFormat::Dat},
  };
  const Catalogue before = Before();
  const Manifest csv = ManifestOf(before, ManifestFormat::Csv);
  const Manifest dat = ManifestOf(before, ManifestFormat::Dat);
  for (const Case& c : cases) {
    Catalogue now = before;
    c.change(now);
    ManifestVerifier verifier(c.format == ManifestFormat::Csv ? csv : dat);
    Feed(verifier, now);
    EXPECT_EQ(Named(verifier), c.differences) << c.what;
    EXPECT_EQ(verifier.Differences(), c.differences.size()) << c.what;
  }
}

// An image still where the manifest has it was not renamed, though
// another image of the same bytes comes first.
TEST(ManifestVerify, AnImageInItsPlaceIsNotTakenForRenamed) {
  testing_support::HostTree tree;
  tree.File("TWO.img");
  Catalogue before = Before();
  before[1].image = tree.Path("TWO.img");
  Catalogue now = before;
  now.insert(now.begin() + 1, now[1]);
  now[1].name = "copy";
  now[1].image = "/elsewhere/copy.img";
  ManifestVerifier verifier(ManifestOf(before, ManifestFormat::Csv));
  Feed(verifier, now);
  EXPECT_EQ(Named(verifier), std::vector<std::string>{"new disk copy"});
}

// A DAT written before games held their image files and roms their long
// names: its disks are matched by name, its files by their DOS paths.
TEST(ManifestVerify, AnEarlierDatStillVerifies) {
  const std::string earlier =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n\t<header>\n\t\t<name>VORN manifest</name>\n\t</header>\n"
      "\t<game name=\"ONE\">\n\t\t<description>ONE</description>\n"
      "\t\t<rom name=\"DOCS\\README.TXT\" size=\"5\" crc=\"3610a686\" "
      "md5=\"5d41402abc4b2a76b9719d911017c592\" sha1=\"aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d\" "
      "date=\"1991-03-07T09:05:58\"/>\n"
      "\t</game>\n\t<!-- end: complete -->\n</datafile>\n";
  std::istringstream in(earlier);
  ManifestProblem problem;
  const std::optional<Manifest> manifest = ReadManifestFrom(in, problem);
  ASSERT_TRUE(manifest) << problem.reason;
  const Catalogue now = {{"ONE", {Before()[0].entries[0], Before()[0].entries[1]}}};
  ManifestVerifier same(*manifest);
  Feed(same, now);
  EXPECT_EQ(Named(same), std::vector<std::string>{});
  Catalogue renamed = now;
  renamed[0].name = "ONE~2";
  ManifestVerifier other(*manifest);
  Feed(other, renamed);
  EXPECT_EQ(Named(other), (std::vector<std::string>{"new disk ONE~2", "missing disk ONE"}));
}

TEST(ManifestVerify, ExitStatus) {
  Catalogue changed = Before();
  changed[1].entries.clear();
  struct Row {
    const char* what;
    Catalogue now;
    bool complete;
    int status_before;
    int status_after;
  };
  const Row rows[] = {
      {"nothing differs", Before(), true, 0, 0},
      {"something differs", changed, true, 0, 1},
      {"a renamed disk differs",
       {Before()[0], {"TWO", Before()[1].entries, "/x/TWO renamed.img"}},
       true,
       0,
       1},
      {"a worse status stays", changed, true, 2, 2},
      {"a run ended early is not judged", changed, false, 0, 0},
      {"another fault stays", Before(), true, 1, 1},
  };
  const Manifest manifest = ManifestOf(Before(), ManifestFormat::Csv);
  for (const Row& row : rows) {
    ManifestVerifier verifier(manifest);
    Feed(verifier, row.now, row.complete);
    EXPECT_EQ(StatusAfterVerify(verifier, row.status_before), row.status_after) << row.what;
  }
}

TEST(ManifestVerify, SummaryAndReport) {
  Catalogue now = Before();
  now[0].entries[1] = File(0, "\\DOCS", "README.TXT", "hello!");
  now[0].entries.erase(now[0].entries.begin() + 3);
  char name[8];
  for (int i = 0; i < 7; ++i) {
    std::snprintf(name, sizeof name, "N%d", i);
    now[1].entries.push_back(File(0, "\\", name, ""));
  }
  ManifestVerifier verifier(ManifestOf(Before(), ManifestFormat::Csv));
  Feed(verifier, now);
  EXPECT_EQ(verifier.Summary("box.csv"),
            "verified against box.csv: 9 differences: 1 changed, 1 missing, 7 new\n"
            "  changed \\DOCS\\README.TXT on ONE (size, crc32, md5, sha1)\n"
            "  missing \\OLD.TXT on ONE\n"
            "  new \\N0 on TWO\n"
            "  new \\N1 on TWO\n"
            "  new \\N2 on TWO\n"
            "  new \\N3 on TWO\n"
            "  new \\N4 on TWO\n"
            "  ... and 2 more new");
  const std::string report = VerifyReportCsv(verifier.All());
  EXPECT_EQ(report.substr(0, report.find("new,")),
            "difference,disk,directory,name,field,manifest,now\r\n"
            "changed,ONE,\\DOCS,README.TXT,size,5,6\r\n"
            "changed,ONE,\\DOCS,README.TXT,crc32,3610a686," +
                Crc32Text(SumsOf("hello!").crc32) +
                "\r\n"
                "changed,ONE,\\DOCS,README.TXT,md5,5d41402abc4b2a76b9719d911017c592," +
                HexText(SumsOf("hello!").md5) +
                "\r\n"
                "changed,ONE,\\DOCS,README.TXT,sha1,aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d," +
                HexText(SumsOf("hello!").sha1) +
                "\r\n"
                "missing,ONE,\\,OLD.TXT,,,\r\n");

  ManifestVerifier same(ManifestOf(Before(), ManifestFormat::Csv));
  Feed(same, Before());
  EXPECT_EQ(same.Summary("box.csv"),
            "verified against box.csv: nothing differs (2 disks, 6 entries)");

  Catalogue renamed = Before();
  renamed[1].image = "/disks/TWO, renamed.img";
  ManifestVerifier moved(ManifestOf(Before(), ManifestFormat::Csv));
  Feed(moved, renamed);
  EXPECT_EQ(moved.Summary("box.csv"),
            "verified against box.csv: 1 difference: 1 renamed\n"
            "  renamed TWO (image file /disks/TWO.img -> /disks/TWO, renamed.img)");
  EXPECT_EQ(VerifyReportCsv(moved.All()),
            "difference,disk,directory,name,field,manifest,now\r\n"
            "renamed,TWO,,,image file,/disks/TWO.img,\"/disks/TWO, renamed.img\"\r\n");

  // A run that ends early judges nothing it did not reach.
  ManifestVerifier early(ManifestOf(Before(), ManifestFormat::Csv));
  Feed(early, {Before()[0]}, false);
  EXPECT_FALSE(early.Complete());
  EXPECT_EQ(early.Differences(), 0u);
  EXPECT_EQ(early.Summary("box.csv"),
            "verify against box.csv not finished: the run ended early (0 differences until then)");
}

// The report a verifier writes, whole.
std::string ReportOf(ManifestVerifier& verifier) {
  std::string report;
  std::string reason;
  EXPECT_TRUE(verifier.WriteReport([&](std::string_view rows) { report += rows; }, reason))
      << reason;
  return report;
}

// Read a disk at a time from the file, keeping only what the summary shows
// and the report's rows in a temporary file: the same summary, report and
// status as against the manifest held whole, in both forms.
TEST(ManifestVerify, FromTheFileADiskAtATime) {
  Catalogue now = Before();
  now[0].entries[1] = File(0, "\\DOCS", "README.TXT", "hello!");
  now[0].entries.erase(now[0].entries.begin() + 3);
  for (int i = 0; i < 7; ++i)
    now[1].entries.push_back(File(0, "\\", "N" + std::to_string(i), ""));
  now.push_back({"THREE", {File(0, "\\", "X.TXT", "x")}});
  for (const ManifestFormat format : {ManifestFormat::Csv, ManifestFormat::Dat}) {
    for (const Catalogue& run : {now, Before()}) {
      testing_support::HostTree tree;
      ManifestWriter writer(tree.Path("m"), format, 0);
      ASSERT_TRUE(writer.Open());
      Feed(writer, Before());
      const Manifest held = ManifestOf(Before(), format);
      ManifestVerifier whole(held);
      Feed(whole, run);

      auto file = std::make_unique<ManifestFile>();
      ManifestProblem problem;
      std::optional<Manifest> index = file->Open(tree.Path("m"), problem);
      ASSERT_TRUE(index) << problem.reason;
      EXPECT_EQ(index->entries, held.entries);
      for (const ManifestDisk& disk : index->disks)
        EXPECT_TRUE(disk.entries.empty()) << disk.name;
      ManifestVerifier from_file(std::move(*index), std::move(file));
      std::string reason;
      ASSERT_TRUE(from_file.KeepShownOnly(true, reason)) << reason;
      Feed(from_file, run);
      EXPECT_EQ(from_file.Summary("m"), whole.Summary("m"));
      EXPECT_EQ(ReportOf(from_file), VerifyReportCsv(whole.All()));
      EXPECT_EQ(StatusAfterVerify(from_file, 0), StatusAfterVerify(whole, 0));
      EXPECT_LE(from_file.All().size(), whole.All().size());
    }
  }
}

// A manifest replaced under the run (by its own --manifest) is still the
// one read; one rewritten in place is no longer what was checked, and the
// verify says so and fails rather than judge by it.
TEST(ManifestVerify, TheManifestChangedUnderTheRun) {
  for (const bool in_place : {false, true}) {
    testing_support::HostTree tree;
    {
      ManifestWriter writer(tree.Path("m"), ManifestFormat::Csv, 0);
      ASSERT_TRUE(writer.Open());
      Feed(writer, Before());
    }
    auto file = std::make_unique<ManifestFile>();
    ManifestProblem problem;
    std::optional<Manifest> index = file->Open(tree.Path("m"), problem);
    ASSERT_TRUE(index) << problem.reason;
    if (in_place) {
      std::ofstream(tree.Path("m"), std::ios::binary | std::ios::trunc) << "record,disk\r\n";
    } else {
      ManifestWriter writer(tree.Path("m"), ManifestFormat::Csv, 0);
      ASSERT_TRUE(writer.Open());
      Feed(writer, {{"OTHER", {}}});
    }
    ManifestVerifier verifier(std::move(*index), std::move(file));
    Feed(verifier, Before());
    if (!in_place) {
      EXPECT_EQ(verifier.Summary("m"), "verified against m: nothing differs (2 disks, 6 entries)");
      continue;
    }
    EXPECT_EQ(verifier.Summary("m").rfind(
                  "verify against m not finished: the manifest is no longer as it was when it "
                  "was read (",
                  0),
              0u)
        << verifier.Summary("m");
    EXPECT_EQ(StatusAfterVerify(verifier, 0), 1);
  }
}

}  // namespace
