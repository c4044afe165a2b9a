// The tree walk on host trees: visiting order, listing lines, totals, the
// table limits, unreadable and vanished directories, start paths, names.
#include "run/directory_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "listing/listing_state.h"
#include "options/options.h"
#include "platform/dos/dos.h"
#include "platform/pc/program_end.h"
#include "run/listing_sorts.h"
#include "run/run_state.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"
#include "tests/support/walk_capture.h"

namespace run {
namespace {

using listing::Listing;
using options::Options;

using testing_support::Visit;

class DirectoryWalk : public ::testing::Test {
 protected:
  testing_support::ScopedTimeZone utc_{"UTC"};

  void StartMachine(std::vector<platform::DriveLabel> labels = {}) {
    platform::MachineConfig config;
    config.start_directory = tree.Root();
    config.drives = {{'C', tree.Root()}};
    config.labels = std::move(labels);
    testing_support::FreshMachine(config);
    options::SetDefaultOptions();
  }

  // Enters start as the run does, resets the totals and walks, recording
  // each directory visited with its lines.
  std::vector<Visit> Walk(const char* start) {
    return testing_support::WalkAndCapture(start, on_visit).visits;
  }

  static std::vector<std::string> Paths(const std::vector<Visit>& visits) {
    std::vector<std::string> paths;
    for (const Visit& visit : visits)
      paths.push_back(visit.path);
    return paths;
  }

  testing_support::HostTree tree;
  std::function<void()> on_visit;
};

TEST_F(DirectoryWalk, VisitsInFullPathOrder) {
  for (const char* dir : {"A/X", "AB", "A_1", "B"})
    tree.Dir(dir);
  for (const std::string drive : {"C:", ""}) {
    StartMachine();
    const auto visits = Walk((drive + "\\").c_str());
    EXPECT_EQ(Paths(visits),
              (std::vector<std::string>{drive + "\\", drive + "\\A", drive + "\\AB",
                                        drive + "\\A\\X", drive + "\\A_1", drive + "\\B"}));
    EXPECT_EQ(Options.CurrentPath, drive + "\\B");
    EXPECT_EQ(run::Run.DirCount(), 0u);
    EXPECT_EQ(run::Run.TotalDirs, 6);
    EXPECT_EQ(run::Run.TotalFiles, 5);  // each subdirectory has its line
  }
}

TEST_F(DirectoryWalk, ListsEntriesAndCountsTotals) {
  tree.File("APPS/REPORT.TXT", 950);
  tree.SetTime("APPS/REPORT.TXT", testing_support::Utc(1991, 3, 7, 9, 5));
  tree.Chmod("APPS/REPORT.TXT", 0444);
  tree.File("APPS/.secret", 3);
  tree.Dir("APPS/PROGRAMS.OLD");
  tree.SetTime("APPS/PROGRAMS.OLD", testing_support::Utc(1990, 11, 2, 14, 30));
  tree.Dir("APPS/.cache");
  tree.Dir("EMPTY/ONE");
  tree.Dir("EMPTY/TWO");
  StartMachine();
  const auto visits = Walk("C:\\");

  EXPECT_EQ(Paths(visits), (std::vector<std::string>{"C:\\", "C:\\APPS", "C:\\APPS\\CACHE~1",
                                                     "C:\\APPS\\PROGRAMS.OLD", "C:\\EMPTY",
                                                     "C:\\EMPTY\\ONE", "C:\\EMPTY\\TWO"}));
  ASSERT_EQ(visits[1].lines.size(), 4u);
  EXPECT_EQ(visits[1].lines[0], "REPORT  .TXT     950 09:05 03-07-91 R..A");
  EXPECT_EQ(visits[1].lines[1].substr(0, 12), "SECRET~1    ");
  EXPECT_EQ(visits[1].lines[1].substr(36), ".H.A");
  EXPECT_EQ(visits[1].lines[2].substr(0, 12), "cache~1     ");
  EXPECT_EQ(visits[1].lines[3], "programs.old   [dir] 14:30 11-02-90     ");
  EXPECT_TRUE(visits[2].lines.empty());  // empty directories are visited with no lines
  EXPECT_TRUE(visits[5].lines.empty());

  EXPECT_EQ(run::Run.TotalFiles, 2 + 4 + 2);
  EXPECT_EQ(run::Run.TotalHidden, 2);  // .secret and .cache
  EXPECT_EQ(run::Run.TotalDirs, 7);
}

TEST_F(DirectoryWalk, SortsLinesByExtensionWhenAsked) {
  for (const char* file : {"A.TXT", "B.TXT", "C.DOC"})
    tree.File(file);
  StartMachine();
  Options.SortByExtensions = true;
  const auto visits = Walk("C:\\");
  ASSERT_EQ(visits[0].lines.size(), 3u);
  EXPECT_EQ(visits[0].lines[0].substr(0, 12), "C       .DOC");
  EXPECT_EQ(visits[0].lines[1].substr(0, 12), "B       .TXT");
  EXPECT_EQ(visits[0].lines[2].substr(0, 12), "A       .TXT");
}

TEST_F(DirectoryWalk, VolumeLabelGivesNoLineAndIsRead) {
  tree.File("ONE");
  tree.Dir("SUB");
  StartMachine({{'C', "MYDISK"}});
  const auto visits = Walk("C:\\");
  EXPECT_EQ(visits[0].lines.size(), 2u);
  EXPECT_EQ(run::Run.TotalFiles, 2);

  // The label is the root's, whichever directory is current.
  ASSERT_EQ(platform::ChangeDirectory("C:\\SUB"), platform::kDosOk);
  platform::BoundedString<11> label = "KEPT";
  ReadVolumeLabel(label);
  EXPECT_EQ(label, "MYDISK");
}

TEST_F(DirectoryWalk, NoVolumeLabelLeavesTheTextAlone) {
  StartMachine();
  platform::BoundedString<11> label = "KEPT";
  ReadVolumeLabel(label);
  EXPECT_EQ(label, "KEPT");
}

// Directories of any size are listed whole (the design's table held 512
// entries and dropped the rest), and the totals count past 65,535.
TEST_F(DirectoryWalk, ListsEveryEntryOfALargeDirectory) {
  for (const int entries : {600, 70000}) {
    SCOPED_TRACE(entries);
    testing_support::HostTree big;
    char name[16];
    for (int i = 0; i < entries; ++i) {
      std::snprintf(name, sizeof name, "F%05d", i);
      (i == 3 || i == entries - 1) ? big.Dir(std::string("BIG/") + name)
                                   : big.File(std::string("BIG/") + name);
    }
    platform::MachineConfig config;
    config.start_directory = big.Root();
    config.drives = {{'C', big.Root()}};
    testing_support::FreshMachine(config);
    options::SetDefaultOptions();
    const auto visits = Walk("C:\\BIG");

    ASSERT_EQ(visits.size(), 3u);
    ASSERT_EQ(visits[0].lines.size(), static_cast<std::size_t>(entries));
    EXPECT_EQ(visits[0].lines[0].substr(0, 8), "F00000  ");
    EXPECT_EQ(visits[0].lines[static_cast<std::size_t>(entries) - 3].substr(0, 6),
              std::string("F") + std::to_string(100000 + entries - 2).substr(1));
    EXPECT_EQ(visits[0].lines.back().substr(0, 6),
              std::string("f") + std::to_string(100000 + entries - 1).substr(1));
    EXPECT_TRUE(std::is_sorted(visits[0].lines.begin(), visits[0].lines.end()));
    EXPECT_EQ(run::Run.TotalFiles, static_cast<std::uint32_t>(entries));
    EXPECT_EQ(run::Run.TotalDirs, 3u);
    EXPECT_EQ(visits[1].path, "C:\\BIG\\F00003");
  }
}

// Any number of directories may be pending (the design dropped those found
// while 512 were pending).
TEST_F(DirectoryWalk, VisitsEveryPendingDirectory) {
  char name[16];
  for (int i = 0; i < 600; ++i) {
    std::snprintf(name, sizeof name, "D%03d", i);
    tree.Dir(name);
  }
  tree.Dir("D000/S1");
  tree.Dir("D000/S2");
  StartMachine();
  const auto visits = Walk("C:\\");

  ASSERT_EQ(visits.size(), 1u + 600u + 2u);
  EXPECT_EQ(visits[1].path, "C:\\D000");
  EXPECT_EQ(visits[2].path, "C:\\D000\\S1");
  EXPECT_EQ(visits[3].path, "C:\\D000\\S2");
  EXPECT_EQ(visits[4].path, "C:\\D001");
  EXPECT_EQ(visits.back().path, "C:\\D599");
  EXPECT_EQ(run::Run.TotalDirs, 1u + 600u + 2u);
  EXPECT_EQ(run::Run.TotalFiles, 600u + 2u);
  EXPECT_EQ(run::Run.DirCount(), 0u);
  EXPECT_EQ(run::Run.DirList.Count(), 0u);
}

// Root reads every directory, so the walk runs in a child process that has
// given up root's rights first.
TEST_F(DirectoryWalk, UnreadableDirectoryIsListedAsEmpty) {
  tree.File("LOCKED/INSIDE");
  tree.Dir("LOCKED/SUB");
  tree.Dir("OPEN/SUB");
  tree.Chmod("LOCKED", 0311);  // enterable, not readable
  tree.Chmod("", 0755);
  const auto walk_without_root = [&] {
    testing_support::GiveUpRoot();
    StartMachine();
    const auto visits = Walk("C:\\");
    const std::vector<std::string> expected = {"C:\\", "C:\\LOCKED", "C:\\OPEN", "C:\\OPEN\\SUB"};
    for (const Visit& visit : visits)
      std::fprintf(stderr, "%s: %zu lines\n", visit.path.c_str(), visit.lines.size());
    const bool noted = run::Run.Missed.NotRead == 1 && run::Run.Missed.First.size() == 1 &&
                       run::Run.Missed.First[0].host_path == tree.Path("LOCKED");
    std::_Exit(Paths(visits) == expected && visits[1].lines.empty() && noted ? 0 : 1);
  };
  EXPECT_EXIT(walk_without_root(), ::testing::ExitedWithCode(0), "");
}

// A pending directory removed since it was listed is skipped: its line
// stays in its parent's listing, CurrentPath stays the last directory
// entered, the walk goes on, and the miss is noted with its host path.
TEST_F(DirectoryWalk, VanishedPendingDirectoryIsSkipped) {
  for (const char* gone : {"GONE", "CAF\u00c9"}) {
    SCOPED_TRACE(gone);
    tree.Dir("A");
    tree.Dir(gone);
    tree.Dir("Z");
    StartMachine();
    on_visit = [&] {
      if (Options.CurrentPath == "C:\\A")
        std::filesystem::remove(tree.Path(gone));
    };
    const auto visits = Walk("C:\\");
    on_visit = nullptr;

    const std::string dos_name = std::string(gone) == "GONE" ? "GONE" : "CAF\x90";
    EXPECT_EQ(Paths(visits), (std::vector<std::string>{"C:\\", "C:\\A", "C:\\Z"}));
    EXPECT_EQ(visits[0].lines[1].substr(0, 4), dos_name == "GONE" ? "gone" : "caf\x90");
    EXPECT_EQ(run::Run.TotalDirs, 4u);  // as found listed, as `find` counts it
    EXPECT_EQ(run::Run.Missed.NotEntered, 1u);
    ASSERT_EQ(run::Run.Missed.First.size(), 1u);
    EXPECT_EQ(run::Run.Missed.First[0].reason, MissedReason::NotEntered);
    EXPECT_EQ(run::Run.Missed.First[0].host_path, tree.Path(gone));

    // A walk that ends on a skipped directory leaves CurrentPath at the last one entered.
    StartMachine();
    tree.Dir(gone);
    on_visit = [&] {
      if (Options.CurrentPath == "C:\\")
        std::filesystem::remove_all(tree.Path("Z"));
    };
    EXPECT_EQ(Paths(Walk("C:\\")).back(), "C:\\" + dos_name);
    EXPECT_EQ(Options.CurrentPath, "C:\\" + dos_name);
    on_visit = nullptr;
    std::filesystem::remove_all(tree.Path(gone));
    std::filesystem::remove_all(tree.Path("A"));
  }
}

// A pending path that would not fit in DirList's 67 characters is never
// made: cut, it would name another directory, or its parent again (which
// then loops for ever). From any form of start path, the directory is
// listed in its parent, not entered, and no directory is scanned twice.
TEST_F(DirectoryWalk, DirectoryWhosePathWouldBeCutIsSkipped) {
  // Six levels of eight letters and an 8.3 name: from "A:\\" the path of
  // CCCCCCC.D is 66 characters and X's would be 68, cut to end in "\\".
  const std::string chain = "L1XXXXXX/L2XXXXXX/L3XXXXXX/L4XXXXXX/L5XXXXXX/L6XXXXXX";
  const std::string dos_chain = "\\L1XXXXXX\\L2XXXXXX\\L3XXXXXX\\L4XXXXXX\\L5XXXXXX\\L6XXXXXX";
  tree.Dir(chain + "/CCCCCCC.D/X");
  tree.Dir(chain + "/CCCCCCC.D/XY");  // what "XYZ" cut from "\\" would name
  tree.Dir(chain + "/CCCCCCC.D/XYZ");
  struct Case {
    char drive;
    std::string start;
    std::string deepest;  // the deepest directory entered
  };
  const Case cases[] = {
      {'A', "A:\\", "A:" + dos_chain + "\\CCCCCCC.D"},
      {'C', "\\", dos_chain + "\\CCCCCCC.D"},  // XYZ is cut at 68, X and XY pass 64
      {'C', "C:" + dos_chain.substr(0, 18), "C:" + dos_chain + "\\CCCCCCC.D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    platform::MachineConfig config;
    config.start_directory = tree.Root();
    config.drives = {{c.drive, tree.Root()}};
    testing_support::FreshMachine(config);
    options::SetDefaultOptions();
    std::set<std::string> scanned;
    on_visit = [&] {
      EXPECT_TRUE(scanned.insert(platform::GetCurrentDirectory().Str()).second)
          << "scanned twice: " << platform::GetCurrentDirectory().Str();
    };
    const auto visits = Walk(c.start.c_str());
    on_visit = nullptr;

    EXPECT_EQ(visits.back().path, c.deepest);
    EXPECT_EQ(Options.CurrentPath, c.deepest);
    const std::vector<std::string>& lines = visits.back().lines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 20), "x              [dir]");
    EXPECT_EQ(lines[1].substr(0, 20), "xy             [dir]");
    EXPECT_EQ(lines[2].substr(0, 20), "xyz            [dir]");
    EXPECT_EQ(run::Run.Missed.TooDeep, 3u);
    EXPECT_EQ(run::Run.Missed.NotEntered + run::Run.Missed.NotRead, 0u);
    std::set<std::string> missed;
    for (const MissedDirectory& directory : run::Run.Missed.First)
      missed.insert(directory.host_path);
    const std::string deep = tree.Path(chain + "/CCCCCCC.D/");
    EXPECT_EQ(missed, (std::set<std::string>{deep + "X", deep + "XY", deep + "XYZ"}));
  }
}

// The totals are 32-bit: they count on past 65,535 (the design's wrapped).
TEST_F(DirectoryWalk, TotalsCountPast65535) {
  tree.Dir(".hidden");  // a line, a hidden entry and a pending directory
  StartMachine();
  Options.CurrentPath = "C:\\";
  Listing.FileCount = 0;
  run::Run.DirList.Clear();
  run::Run.TotalFiles = run::Run.TotalHidden = run::Run.TotalDirs = 65535;
  ScanDirectory();
  EXPECT_EQ(run::Run.TotalFiles, 65536u);
  EXPECT_EQ(run::Run.TotalHidden, 65536u);
  EXPECT_EQ(run::Run.TotalDirs, 65536u);
}

// An empty start path is the current directory, and a relative one is
// entered from it; either way the walk lists the tree below it.
TEST_F(DirectoryWalk, EmptyAndRelativeStartPathsBecomeFullPaths) {
  tree.Dir("TOP/SUB/DEEP");
  tree.Dir("SUB");  // what a path taken from the root would wrongly name
  StartMachine();
  ASSERT_EQ(platform::ChangeDirectory("C:\\TOP"), platform::kDosOk);
  EXPECT_EQ(Paths(Walk("")),
            (std::vector<std::string>{"C:\\TOP", "C:\\TOP\\SUB", "C:\\TOP\\SUB\\DEEP"}));

  StartMachine();
  EXPECT_EQ(Paths(Walk("TOP")),
            (std::vector<std::string>{"C:\\TOP", "C:\\TOP\\SUB", "C:\\TOP\\SUB\\DEEP"}));

  StartMachine();
  ASSERT_EQ(platform::ChangeDirectory("C:\\TOP"), platform::kDosOk);
  EXPECT_EQ(Paths(Walk("C:SUB")), (std::vector<std::string>{"C:\\TOP\\SUB", "C:\\TOP\\SUB\\DEEP"}));
}

// Awkward host names all get distinct DOS names, and no raw byte of them
// reaches a listing line.
TEST_F(DirectoryWalk, AwkwardHostNamesBecomeDosNames) {
  const std::vector<std::string> host_names = {
      "\xff\xfe.txt", "tab\there",  "new\nline",  "my file.txt", "a.b.c.d",
      "...dots",      "readme.txt", "README.TXT", "Caf\xc3\xa9", "\xe2\x82\xac"};
  for (const std::string& name : host_names)
    tree.File("ODD/" + name);
  tree.Dir("ODD/sub dir.x\x01y");
  StartMachine();
  const auto visits = Walk("C:\\ODD");

  ASSERT_EQ(visits.size(), 2u);
  ASSERT_EQ(visits[0].lines.size(), host_names.size() + 1);
  std::set<std::string> names;
  for (const std::string& line : visits[0].lines) {
    ASSERT_EQ(line.size(), 40u);
    for (unsigned char ch : line) {
      EXPECT_GE(ch, 0x20) << line;
      EXPECT_NE(ch, 0x7F) << line;
    }
    for (const char* raw : {"\xff", "\xfe", "\xc3", "\xe2"}) {
      EXPECT_EQ(line.find(raw), std::string::npos) << line;
    }
    names.insert(line.substr(0, 12));
  }
  EXPECT_EQ(names.size(), visits[0].lines.size());
  EXPECT_EQ(visits[1].path.find('\x01'), std::string::npos);
}

TEST_F(DirectoryWalk, RemoveFirstDirDropsTheSmallestPendingPath) {
  StartMachine();
  for (const char* path : {"C:\\C", "C:\\A", "C:\\B"}) {
    run::Run.DirList.Append(path);
  }
  SortDirList(1, run::Run.DirCount());
  RemoveFirstDir();
  EXPECT_EQ(run::Run.DirCount(), 2u);
  EXPECT_EQ(run::Run.DirList[1], "C:\\B");
  EXPECT_EQ(run::Run.DirList[2], "C:\\C");
}

}  // namespace
}  // namespace run
