// The tree walk on host trees: visiting order, listing lines, totals, the
// table limits, unreadable and vanished directories, start paths, names.
#include "run/directory_walk.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
#include "run/run_state.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"

namespace run {
namespace {

using listing::Listing;
using options::Options;

struct Visit {
  std::string path;
  std::vector<std::string> lines;
};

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
    Options.CurrentPath = start;
    EXPECT_EQ(platform::ChangeDirectory(start), platform::kDosOk) << start;
    run::Run.TotalDirs = 1;
    run::Run.TotalFiles = 0;
    run::Run.TotalHidden = 0;
    Listing.FileCount = 0;
    run::Run.DirCount = 0;
    std::vector<Visit> visits;
    WalkTree([&] {
      Visit visit{Options.CurrentPath.Str(), {}};
      for (std::uint16_t i = 1; i <= Listing.FileCount; ++i) {
        visit.lines.push_back(Listing.FileLines[i].Str());
      }
      visits.push_back(visit);
      if (on_visit)
        on_visit();
    });
    return visits;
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
    EXPECT_EQ(run::Run.DirCount, 0);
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

// 600 entries: the first 512 in search order get lines and counts; the
// directories among the other 88 are still visited.
TEST_F(DirectoryWalk, KeepsTheFirst512EntriesOfADirectory) {
  char name[16];
  for (int i = 0; i < 600; ++i) {
    std::snprintf(name, sizeof name, "BIG/F%03d", i);
    (i == 3 || i >= 590) ? tree.Dir(name) : tree.File(name);
  }
  StartMachine();
  const auto visits = Walk("C:\\BIG");

  ASSERT_EQ(visits[0].lines.size(), 512u);
  EXPECT_EQ(visits[0].lines[0].substr(0, 8), "F000    ");
  EXPECT_EQ(visits[0].lines[510].substr(0, 8), "F511    ");
  EXPECT_EQ(visits[0].lines[511].substr(0, 8), "f003    ");  // a directory line sorts last
  EXPECT_EQ(run::Run.TotalFiles, 512);
  EXPECT_EQ(run::Run.TotalDirs, 12);
  ASSERT_EQ(visits.size(), 12u);
  EXPECT_EQ(visits[1].path, "C:\\BIG\\F003");
  EXPECT_EQ(visits[2].path, "C:\\BIG\\F590");
  EXPECT_EQ(visits[11].path, "C:\\BIG\\F599");
}

// With 512 directories pending, a further one is listed but neither counted
// nor visited.
TEST_F(DirectoryWalk, DropsADirectoryFoundWhile512ArePending) {
  char name[16];
  for (int i = 0; i < 512; ++i) {
    std::snprintf(name, sizeof name, "D%03d", i);
    tree.Dir(name);
  }
  tree.Dir("D000/S1");
  tree.Dir("D000/S2");
  StartMachine();
  const auto visits = Walk("C:\\");

  ASSERT_EQ(visits.size(), 1u + 512u + 1u);
  EXPECT_EQ(visits[1].path, "C:\\D000");
  EXPECT_EQ(visits[1].lines.size(), 2u);  // S2 still has its line
  EXPECT_EQ(visits[2].path, "C:\\D000\\S1");
  EXPECT_EQ(visits[3].path, "C:\\D001");
  for (const Visit& visit : visits)
    EXPECT_NE(visit.path, "C:\\D000\\S2");
  EXPECT_EQ(run::Run.TotalDirs, 1 + 512 + 1);
  EXPECT_EQ(run::Run.TotalFiles, 512 + 2);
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
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      std::fprintf(stderr, "could not give up root\n");
      std::_Exit(2);
    }
    StartMachine();
    const auto visits = Walk("C:\\");
    const std::vector<std::string> expected = {"C:\\", "C:\\LOCKED", "C:\\OPEN", "C:\\OPEN\\SUB"};
    for (const Visit& visit : visits)
      std::fprintf(stderr, "%s: %zu lines\n", visit.path.c_str(), visit.lines.size());
    std::_Exit(Paths(visits) == expected && visits[1].lines.empty() ? 0 : 1);
  };
  EXPECT_EXIT(walk_without_root(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DirectoryWalk, VanishedPendingDirectoryEndsWithTheRunTimeError) {
  // The report is read on a UTF-8 terminal: "É" is byte 90h in the DOS name.
  for (const char* gone : {"GONE", "CAF\u00c9"}) {
    tree.Dir("A");
    tree.Dir(gone);
    StartMachine();
    on_visit = [&] {
      if (Options.CurrentPath == "C:\\A")
        std::filesystem::remove(tree.Path(gone));
    };
    try {
      Walk("C:\\");
      FAIL() << "the walk went on";
    } catch (const platform::ProgramEnd& end) {
      EXPECT_EQ(end.exit_code, 3);
      EXPECT_EQ(end.report,
                "Runtime error 003 at change of directory to C:\\" + std::string(gone) + ".");
      EXPECT_TRUE(end.message.empty());
    }
  }
}

// A pending path is cut at 67 characters; the change into the cut path fails.
TEST_F(DirectoryWalk, PendingPathCutAt67CharactersEndsWithTheRunTimeError) {
  // Seven levels of eight-letter names make a path of 65 characters with
  // "C:"; the eighth level's path is cut to 67.
  std::string host_path;
  std::string dos_path = "C:";
  for (char level = 'A'; level <= 'H'; ++level) {
    host_path.append(host_path.empty() ? "" : "/").append(8, level);
    dos_path.append("\\").append(8, level);
  }
  tree.Dir(host_path);
  StartMachine();
  std::string last_visited;
  on_visit = [&] { last_visited = Options.CurrentPath.Str(); };
  try {
    Walk("C:\\");
    FAIL() << "the walk went on";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 3);
    EXPECT_EQ(end.report,
              "Runtime error 003 at change of directory to " + dos_path.substr(0, 67) + ".");
  }
  EXPECT_EQ(last_visited, dos_path.substr(0, 65));
}

// The totals count modulo 65536.
TEST_F(DirectoryWalk, TotalsWrapAt65536) {
  tree.Dir(".hidden");  // a line, a hidden entry and a pending directory
  StartMachine();
  Options.CurrentPath = "C:\\";
  Listing.FileCount = 0;
  run::Run.DirCount = 0;
  run::Run.TotalFiles = run::Run.TotalHidden = run::Run.TotalDirs = 65535;
  ScanDirectory();
  EXPECT_EQ(run::Run.TotalFiles, 0);
  EXPECT_EQ(run::Run.TotalHidden, 0);
  EXPECT_EQ(run::Run.TotalDirs, 0);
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

TEST_F(DirectoryWalk, RemoveFirstDirShiftsThePendingPaths) {
  StartMachine();
  run::Run.DirList[1] = "C:\\A";
  run::Run.DirList[2] = "C:\\B";
  run::Run.DirList[3] = "C:\\C";
  run::Run.DirCount = 3;
  RemoveFirstDir();
  EXPECT_EQ(run::Run.DirCount, 2);
  EXPECT_EQ(run::Run.DirList[1], "C:\\B");
  EXPECT_EQ(run::Run.DirList[2], "C:\\C");
}

}  // namespace
}  // namespace run
