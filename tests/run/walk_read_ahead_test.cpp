// The walk on host trees as the host drive reads them: each directory read
// once whatever its shape, the same catalogue with one thread and with
// several reading ahead, a tree changed between read-ahead and visit or
// between two walks, a full read-ahead table that waits without stalling
// the walk, a fork meanwhile, and the host names a record finds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "listing/listing_state.h"
#include "options/options.h"
#include "platform/dos/dos.h"
#include "platform/hostfs/host_drive.h"
#include "platform/hostfs/read_ahead.h"
#include "platform/machine/machine.h"
#include "platform/pipeline/packed_entries.h"
#include "platform/record/record_keeper.h"
#include "run/directory_walk.h"
#include "run/run_state.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"
#include "tests/support/walk_capture.h"

namespace run {
namespace {

using listing::Listing;
using options::Options;

using testing_support::Visit;
using testing_support::WalkResult;

platform::HostDrive& DriveC() {
  return static_cast<platform::HostDrive&>(*platform::dos_state.drives['C' - 'A'].volume);
}

class WalkReadAhead : public ::testing::Test {
 protected:
  testing_support::ScopedTimeZone utc_{"UTC"};

  // A fresh machine with drive C: at root read on threads threads.
  static void StartMachine(const std::string& root, int threads) {
    platform::MachineConfig config;
    config.start_directory = root;
    config.drives = {{'C', root}};
    config.threads = threads;
    testing_support::FreshMachine(config);
    options::SetDefaultOptions();
  }

  // Walks drive C: from its root, as a run does; on_visit runs after each
  // directory is listed.
  static WalkResult Walk(const std::function<void()>& on_visit = nullptr) {
    return testing_support::WalkAndCapture("C:\\", on_visit);
  }

  // The walk of tree's volume on threads threads.
  static WalkResult WalkOn(const std::string& root, int threads) {
    StartMachine(root, threads);
    return Walk();
  }
};

void MakeFiles(testing_support::HostTree& tree, const std::string& dir, int count,
               const char* pattern = "a file with a long name %04d.txt") {
  char name[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, pattern, i);
    tree.File(dir.empty() ? name : dir + "/" + name, i);
  }
}

void MakeDirs(testing_support::HostTree& tree, const std::string& dir, int count, int files) {
  char name[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "S%02d", i);
    const std::string sub = dir.empty() ? name : dir + "/" + name;
    tree.Dir(sub + "/INNER");
    MakeFiles(tree, sub, files, "F%d.TXT");
  }
}

// With a name cache far smaller than the large directories, every
// directory is read from the host exactly once and opened once: the
// directories on the current path keep their names, and each pending
// directory is entered from the deepest directory it shares with the
// current one.
TEST_F(WalkReadAhead, EachDirectoryIsReadOnce) {
  struct Shape {
    const char* name;
    std::function<void(testing_support::HostTree&)> make;
  };
  const Shape shapes[] = {
      {"a big root",
       [](auto& tree) {
         MakeFiles(tree, "", 1500);
         MakeDirs(tree, "", 20, 2);
       }},
      {"a big directory in the middle",
       [](auto& tree) {
         MakeFiles(tree, "A/MIDDLE", 1500);
         MakeDirs(tree, "A/MIDDLE", 20, 2);
         MakeDirs(tree, "A", 5, 1);
         tree.Dir("B/C");
       }},
      {"a big directory holding the subdirectories",
       [](auto& tree) {
         MakeFiles(tree, "BIG", 1000);
         MakeDirs(tree, "BIG", 60, 3);
         MakeFiles(tree, "", 300);
       }},
      {"a deep chain",
       [](auto& tree) {
         std::string path;
         for (int depth = 0; depth < 28; ++depth) {
           path += path.empty() ? "D" : "/D";
           MakeFiles(tree, path, 40);
           tree.Dir(path + "/SIDE");
         }
       }},
  };
  for (const Shape& shape : shapes) {
    testing_support::HostTree tree;
    shape.make(tree);
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::string(shape.name) + ", threads " + std::to_string(threads));
      StartMachine(tree.Root(), threads);
      DriveC().KeptNames().SetLimitBytes(16 << 10);
      std::mutex mutex;
      std::map<std::string, int> reads;
      DriveC().before_read = [&](std::string_view dos_path) {
        const std::lock_guard<std::mutex> lock(mutex);
        ++reads["C:" + std::string(dos_path)];
      };
      std::size_t opens = 0;
      DriveC().before_open = [&](std::string_view) { ++opens; };
      const WalkResult walk = Walk();
      std::map<std::string, int> once;
      for (const Visit& visit : walk.visits)
        once[visit.path] = 1;
      EXPECT_GT(once.size(), 20u);
      EXPECT_EQ(reads, once);
      // Each directory below the root is opened once, from its parent.
      EXPECT_EQ(opens, walk.visits.size() - 1);
    }
  }
}

// A tree of a few thousand directories whose names test the visiting order
// (a name extended by a character before and after "\", long names with
// aliases, names beyond code page 437), files of many sizes and times.
void MakeMixedTree(testing_support::HostTree& tree) {
  const char* names[] = {"A", "A-1", "A.B", "A_1", "AB", "Long directory name", "caf\u00e9"};
  std::uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  std::vector<std::string> dirs = {""};
  for (std::size_t i = 0; dirs.size() < 2500; ++i) {
    const std::string& parent = dirs[next() % dirs.size()];
    if (std::count(parent.begin(), parent.end(), '/') >= 5)
      continue;
    const std::string dir =
        (parent.empty() ? "" : parent + "/") + names[next() % 7] + std::to_string(next() % 4);
    if (std::filesystem::exists(tree.Path(dir)))
      continue;
    tree.Dir(dir);
    dirs.push_back(dir);
    for (std::uint32_t f = next() % 6; f > 0; --f) {
      const std::string file = dir + "/" + (f % 2 ? ".f" : "file number ") + std::to_string(f);
      tree.File(file, next() * 7);
      tree.SetTime(file, testing_support::Utc(1990 + next() % 30, 1 + next() % 12, 1, 12));
    }
  }
}

// The same walk, entry for entry and total for total, with one thread and
// with several, and with a read-ahead table so small that the readers wait
// for the walk again and again; the table never holds more than its bound.
TEST_F(WalkReadAhead, TheSameCatalogueOnAnyNumberOfThreads) {
  testing_support::HostTree tree;
  MakeMixedTree(tree);
  const WalkResult alone = WalkOn(tree.Root(), 1);
  ASSERT_GT(alone.visits.size(), 2000u);
  for (const int threads : {2, 8}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(WalkOn(tree.Root(), threads), alone);
  }
  constexpr std::size_t kBudget = 48 << 10;
  StartMachine(tree.Root(), 4);
  DriveC().Readers().SetBudgetBytes(kBudget);
  std::size_t most_held = 0;
  const WalkResult bounded =
      Walk([&] { most_held = std::max(most_held, DriveC().Readers().HeldBytes()); });
  EXPECT_EQ(bounded, alone);
  EXPECT_GT(most_held, kBudget / 4);
  EXPECT_LE(most_held, kBudget);
  EXPECT_EQ(DriveC().Readers().HeldBytes(), 0u);
  // Directories handed out in small pieces, read ahead or not, list the same.
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    StartMachine(tree.Root(), threads);
    DriveC().SetSearchPieceEntries(7);
    EXPECT_EQ(Walk(), alone);
  }
}

// A directory changed after it was read ahead and before the walk enters
// it gives what a walk on one thread gives when the change comes at the
// same moment; nothing outside the volume is ever listed.
TEST_F(WalkReadAhead, DirectoryChangedBetweenReadAheadAndVisit) {
  struct Case {
    const char* change;
    std::function<void(testing_support::HostTree&)> make;
  };
  const Case cases[] = {
      {"removed", [](auto& tree) { std::filesystem::remove_all(tree.Path("vol/B")); }},
      {"renamed",
       [](auto& tree) { std::filesystem::rename(tree.Path("vol/B"), tree.Path("vol/MOVED")); }},
      {"swapped for a link",
       [](auto& tree) {
         std::filesystem::rename(tree.Path("vol/B"), tree.Path("vol/MOVED"));
         tree.Symlink(tree.Path("outside"), "vol/B");
       }},
      {"given a file", [](auto& tree) { tree.File("vol/B/NEW.TXT", 5); }},
      {"emptied",
       [](auto& tree) {
         std::filesystem::remove(tree.Path("vol/B/ONE.TXT"));
         std::filesystem::remove_all(tree.Path("vol/B/S"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    std::map<int, WalkResult> walks;
    for (const int threads : {1, 4}) {
      testing_support::HostTree tree;
      tree.File("vol/A/IN.TXT");
      tree.File("vol/B/ONE.TXT", 1);
      tree.File("vol/B/S/DEEP.TXT", 2);
      tree.Dir("vol/C");
      tree.File("outside/SECRET.TXT");
      tree.File("outside/S/SECRET2.TXT");
      StartMachine(tree.Path("vol"), threads);
      bool changed = false;
      DriveC().before_open = [&](std::string_view host_name) {
        if (host_name != "B" || changed)
          return;
        DriveC().Readers().WaitUntilIdle();
        // Past the host clock's resolution, so the change shows in the times.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        c.make(tree);
        changed = true;
      };
      walks[threads] = Walk();
      EXPECT_TRUE(changed);
      for (const Visit& visit : walks[threads].visits) {
        for (const std::string& line : visit.lines)
          EXPECT_EQ(line.find("SECRET"), std::string::npos) << visit.path;
      }
    }
    EXPECT_EQ(walks[4], walks[1]);
    EXPECT_EQ(walks[4].visits, walks[1].visits);
  }
}

// Run after run on one drive: a walk again, after the tree changed, lists
// it as it is then, as a walk on one thread on a fresh machine does; no
// read left over from the walk before stands in for a new one.
TEST_F(WalkReadAhead, AWalkAgainFindsTheTreeAsItIsThen) {
  testing_support::HostTree tree;
  for (const char* dir : {"A", "B", "B/S", "C", "D"})
    MakeFiles(tree, dir, 3, "F%d.TXT");
  StartMachine(tree.Root(), 4);
  const WalkResult first = Walk();
  ASSERT_EQ(first.visits.size(), 6u);
  // Past the host clock's resolution, so the change shows in the times.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  tree.File("B/S/NEW.TXT", 7);
  std::filesystem::remove_all(tree.Path("C"));
  tree.File("D/F0.TXT", 99);
  const WalkResult again = Walk();
  EXPECT_EQ(again, WalkOn(tree.Root(), 1));
  EXPECT_EQ(again.visits.size(), 5u);
  EXPECT_NE(again, first);
}

// A fork while directories are read ahead (the printer's device starts so)
// leaves the child a whole allocator, and the readers go on after it.
// Each entry's long name as the record keeper looks it up, or as a
// manifest finds it in the names its directory was listed from.
class LongNames : public platform::RecordSink {
 public:
  explicit LongNames(bool in_names) : in_names_(in_names) {}
  bool FindsDetailsInNames() const override { return in_names_; }
  void NamesListed(const platform::DirectoryNames& names) override {
    listed_.names = names;
    listed_.next = 0;
    ++names_listed;
  }
  void EntryRecorded(const platform::EntryRecord& entry) override {
    platform::EntryRecord found = entry;
    if (found.details_in_names)
      platform::FindDetailsInNames(found, listed_);
    lines.push_back(found.directory + " " + found.entry.Name.Str() + " " + found.details.long_name);
  }

  std::vector<std::string> lines;
  int names_listed = 0;

 private:
  bool in_names_;
  platform::UnpackedNames listed_;
};

TEST_F(WalkReadAhead, LongNamesFoundInTheListedNamesAreThoseLookedUp) {
  testing_support::HostTree tree;
  MakeFiles(tree, "", 30);
  tree.Dir("Big Dir");
  MakeFiles(tree, "Big Dir", 40, "Mixed Case %02d.TXT");
  tree.Dir("small");
  MakeFiles(tree, "small", 3, "UPPER%d.TXT");
  MakeFiles(tree, "small", 3, "x%d.txt");
  std::vector<std::string> looked_up;
  for (const int threads : {1, 8}) {
    for (const bool in_pieces : {false, true}) {
      for (const bool in_names : {false, true}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, in pieces " << in_pieces
                                        << ", in names " << in_names);
        StartMachine(tree.Root(), threads);
        if (in_pieces)
          DriveC().SetSearchPieceEntries(7);
        LongNames sink(in_names);
        platform::AddRecordSink(&sink);
        platform::RecordDiskBegun("C:");
        Walk();
        platform::RecordDiskEnded(0);
        if (looked_up.empty())
          looked_up = sink.lines;
        else
          EXPECT_EQ(sink.lines, looked_up);
        // Directories in pieces (all but SMALL then) look their names up on the walk.
        const int listed = !in_names ? 0 : in_pieces ? 1 : 3;
        EXPECT_EQ(sink.names_listed, listed);
      }
    }
  }
  ASSERT_EQ(looked_up.size(), 30u + 2u + 40u + 6u);
  for (const char* line : {"\\SMALL X0.TXT x0.txt", "\\SMALL UPPER0.TXT ",
                           "\\ AFILEW~1.TXT a file with a long name 0000.txt"}) {
    EXPECT_NE(std::find(looked_up.begin(), looked_up.end(), line), looked_up.end())
        << line << "\n"
        << testing::PrintToString(looked_up);
  }
}

// A reader out of memory is the program's: the walk's next look at what was
// read ahead throws std::bad_alloc (the program's own end, status 203),
// never std::terminate on the reader's thread.
TEST_F(WalkReadAhead, AReaderOutOfMemoryEndsTheWalkAsTheProgramDoes) {
  testing_support::HostTree tree;
  char name[8];
  for (int i = 0; i < 30; ++i) {
    std::snprintf(name, sizeof name, "A%02d", i);
    MakeDirs(tree, name, 30, 1);
  }
  StartMachine(tree.Root(), 4);
  platform::SetBeforeReaderReadHookForTests([] { throw std::bad_alloc(); });
  EXPECT_THROW(Walk(), std::bad_alloc);
  platform::SetBeforeReaderReadHookForTests(nullptr);
}

TEST_F(WalkReadAhead, AForkMeanwhileLeavesTheChildWhole) {
  testing_support::HostTree tree;
  MakeMixedTree(tree);
  const WalkResult alone = WalkOn(tree.Root(), 1);
  StartMachine(tree.Root(), 8);
  bool forked = false;
  const WalkResult walk = Walk([&] {
    if (forked || Listing.FileCount == 0)
      return;
    forked = true;
    const pid_t child = fork();
    if (child == 0) {
      std::vector<std::string> texts;
      for (int i = 0; i < 20000; ++i)
        texts.emplace_back(static_cast<std::size_t>(50 + i % 500), 'x');
      std::_Exit(0);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    for (int tries = 0; tries < 2000 && waitpid(child, &status, WNOHANG) == 0; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!WIFEXITED(status)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the child of the fork did not end";
    }
  });
  EXPECT_TRUE(forked);
  EXPECT_EQ(walk, alone);
}

}  // namespace
}  // namespace run
