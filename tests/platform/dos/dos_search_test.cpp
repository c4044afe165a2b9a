/*
 * Directory search on a host-directory drive: order, mask rules, the volume
 * label entry, entry data, patterns, unreadable directories, mount points
 * and several searches at once.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_observer.h"
#include "platform/hostfs/host_drive.h"
#include "platform/hostfs/name_cache.h"
#include "platform/machine/machine.h"
#include "tests/support/dos_time.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using testing_support::HostTree;
using testing_support::PackedTime;
using testing_support::Utc;

struct Found {
  std::string name;
  std::uint8_t attr;
};

// Every entry a search delivers, and the status that ended it.
std::vector<std::string> SearchNames(std::string_view pattern, std::uint8_t mask,
                                     int* end_status = nullptr) {
  std::vector<std::string> names;
  SearchRec rec;
  int status = FindFirst(pattern, mask, rec);
  while (status == kDosOk) {
    names.push_back(rec.Found.Name.Str());
    status = FindNext(rec);
  }
  if (end_status != nullptr)
    *end_status = status;
  return names;
}

FoundEntry FindOne(std::string_view pattern, std::uint8_t mask = kAttrAnyFile) {
  SearchRec rec;
  EXPECT_EQ(FindFirst(pattern, mask, rec), kDosOk) << pattern;
  FoundEntry found = rec.Found;
  FindClose(rec);
  return found;
}

class DosSearch : public testing::Test {
 protected:
  void SetUp() override {
    tree.Dir("SUB/dir");
    tree.File("SUB/b");
    tree.File("SUB/A");
    tree.File("SUB/Z");
    tree.File("SUB/a.txt");
    tree.File("SUB/.hidden");
    tree.File("ROOTFILE.TXT");
    Start();
  }
  void Start(std::vector<DriveLabel> labels = {}) {
    MachineConfig config;
    config.start_directory = tree.Root();
    config.labels = std::move(labels);
    testing_support::FreshMachine(config);
  }
  bool AllSlotsFree() const {
    for (const SearchSlot& slot : dos_state.searches) {
      if (slot.in_use)
        return false;
    }
    return true;
  }

  testing_support::ScopedTimeZone utc{"UTC"};
  HostTree tree;
};

TEST_F(DosSearch, DotsFirstThenBytewiseOrderOfHostNames) {
  ASSERT_EQ(ChangeDirectory("SUB"), kDosOk);
  int end = 0;
  EXPECT_EQ(SearchNames("*.*", kAttrAnyFile, &end),
            (std::vector<std::string>{".", "..", "HIDDEN~1", "A", "Z", "A.TXT", "B", "DIR"}));
  EXPECT_EQ(end, kDosNoMoreFiles);
  EXPECT_TRUE(AllSlotsFree());
  // The root has no "." and "..".
  EXPECT_EQ(SearchNames("\\*.*", kAttrAnyFile), (std::vector<std::string>{"ROOTFILE.TXT", "SUB"}));
}

TEST_F(DosSearch, MaskSelectsHiddenSystemAndDirectoryEntries) {
  tree.Dir("M/dir");
  tree.Dir("M/.hdir");
  tree.File("M/plain");
  tree.File("M/ro");
  tree.Chmod("M/ro", 0444);
  tree.File("M/.hid");
  tree.Symlink("plain", "M/link");
  ASSERT_EQ(ChangeDirectory("M"), kDosOk);
  struct Case {
    std::uint8_t mask;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0x00, {"PLAIN", "RO"}},
      {0x01 | 0x20, {"PLAIN", "RO"}},
      {0x02, {"HID~1", "PLAIN", "RO"}},
      {0x04, {"LINK", "PLAIN", "RO"}},
      {0x10, {".", "..", "DIR", "PLAIN", "RO"}},
      {0x12, {".", "..", "HDIR~1", "HID~1", "DIR", "PLAIN", "RO"}},
      {0x3F, {".", "..", "HDIR~1", "HID~1", "DIR", "LINK", "PLAIN", "RO"}},
      {0x08, {}},  // the label only, and only in the root
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchNames("*.*", c.mask), c.names) << "mask " << int(c.mask);
  }
}

TEST_F(DosSearch, VolumeLabelComesFirstInTheRootWhenTheMaskAsksForIt) {
  Start({{'C', "My Disk"}});
  tree.SetTime("", Utc(1995, 6, 7, 8, 9, 10));
  const FoundEntry label = FindOne("\\*.*", kAttrVolumeId);
  EXPECT_EQ(label.Name, "My Disk");
  EXPECT_EQ(label.Attr, kAttrVolumeId);
  EXPECT_EQ(label.Time, PackedTime(1995, 6, 7, 8, 9, 10));
  EXPECT_EQ(SearchNames("*.*", kAttrVolumeId), (std::vector<std::string>{"My Disk"}));
  EXPECT_EQ(SearchNames("*.*", kAttrAnyFile),
            (std::vector<std::string>{"My Disk", "ROOTFILE.TXT", "SUB"}));
  EXPECT_EQ(SearchNames("*.*", kAttrDirectory), (std::vector<std::string>{"ROOTFILE.TXT", "SUB"}));
  // Not in a subdirectory, and no label without --label.
  ASSERT_EQ(ChangeDirectory("SUB"), kDosOk);
  EXPECT_EQ(SearchNames("*.*", kAttrVolumeId), (std::vector<std::string>{}));
  Start();
  int end = 0;
  EXPECT_TRUE(SearchNames("\\*.*", kAttrVolumeId, &end).empty());
  EXPECT_EQ(end, kDosNoMoreFiles);
}

TEST_F(DosSearch, EntryDataFromTheHost) {
  tree.Dir("E/sub");
  tree.File("E/new.txt", 1234);
  tree.File("E/old.txt");
  tree.File("E/far.txt");
  tree.File("E/ro.txt", 7);
  tree.File("E/huge.bin", 3'000'000'000LL);
  tree.Fifo("E/fifo");
  tree.Symlink("sub/../new.txt", "E/link");
  tree.SetTime("E/new.txt", Utc(2001, 2, 3, 4, 5, 7));
  tree.SetTime("E/old.txt", Utc(1975, 5, 5, 12, 0, 0));
  tree.SetTime("E/far.txt", Utc(2200, 1, 1, 0, 0, 0));
  tree.SetTime("E/link", Utc(1999, 12, 31, 23, 59, 58));
  tree.SetTime("E/sub", Utc(1990, 11, 2, 14, 30, 0));
  tree.Chmod("E/ro.txt", 0444);
  tree.SetTime("E", Utc(2020, 1, 2, 3, 4, 6));
  tree.SetTime("", Utc(2010, 10, 10, 10, 10, 10));
  ASSERT_EQ(ChangeDirectory("E"), kDosOk);

  const FoundEntry file = FindOne("NEW.TXT");
  EXPECT_EQ(file.Attr, kAttrArchive);
  EXPECT_EQ(file.Size, 1234);
  EXPECT_EQ(file.Time, PackedTime(2001, 2, 3, 4, 5, 6));
  EXPECT_EQ(FindOne("OLD.TXT").Time, PackedTime(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(FindOne("FAR.TXT").Time,
            (((127u << 9) | (12u << 5) | 31u) << 16) | (23u << 11) | (58u << 5));
  EXPECT_EQ(FindOne("RO.TXT").Attr, kAttrReadOnly | kAttrArchive);
  EXPECT_EQ(FindOne("HUGE.BIN").Size, 3'000'000'000u);  // past 31 bits, as the host has it
  EXPECT_EQ(FindOne("FIFO").Attr, kAttrSystem);
  const FoundEntry link = FindOne("LINK");
  EXPECT_EQ(link.Attr, kAttrSystem);
  EXPECT_EQ(link.Size, 14);  // the link's own size: the length of its target text
  EXPECT_EQ(link.Time, PackedTime(1999, 12, 31, 23, 59, 58));
  const FoundEntry sub = FindOne("SUB");
  EXPECT_EQ(sub.Attr, kAttrDirectory);
  EXPECT_EQ(sub.Time, PackedTime(1990, 11, 2, 14, 30, 0));

  SearchRec rec;
  ASSERT_EQ(FindFirst("*.*", kAttrAnyFile, rec), kDosOk);
  EXPECT_EQ(rec.Found.Name, ".");
  EXPECT_EQ(rec.Found.Attr, kAttrDirectory);
  EXPECT_EQ(rec.Found.Time, PackedTime(2020, 1, 2, 3, 4, 6));
  ASSERT_EQ(FindNext(rec), kDosOk);
  EXPECT_EQ(rec.Found.Name, "..");
  EXPECT_EQ(rec.Found.Time, PackedTime(2010, 10, 10, 10, 10, 10));
  FindClose(rec);
  EXPECT_TRUE(AllSlotsFree());
}

TEST(DosDateTimePacking, FollowsTheTimeZone) {
  const std::time_t moment = Utc(2000, 1, 1, 0, 30, 0);
  {
    testing_support::ScopedTimeZone zone("UTC");
    EXPECT_EQ(PackDosDateTime(moment), PackedTime(2000, 1, 1, 0, 30, 0));
  }
  {
    testing_support::ScopedTimeZone zone("XYZ+1");  // one hour behind UTC
    EXPECT_EQ(PackDosDateTime(moment), PackedTime(1999, 12, 31, 23, 30, 0));
  }
  testing_support::ScopedTimeZone zone("UTC");
  EXPECT_EQ(PackDosDateTime(Utc(1979, 12, 31, 23, 59, 59)), PackedTime(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(PackDosDateTime(Utc(1980, 1, 1, 0, 0, 0)), PackedTime(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(PackDosDateTime(Utc(2107, 12, 31, 23, 59, 59)), PackedTime(2107, 12, 31, 23, 59, 58));
  EXPECT_EQ(PackDosDateTime(Utc(2108, 1, 1, 0, 0, 0)), PackedTime(2107, 12, 31, 23, 58, 0));
}

TEST_F(DosSearch, PatternsWithWildcardsDrivesAndDirectories) {
  tree.File("SUB/ab.c");
  tree.File("SUB/abc.cpp");
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"SUB\\*.TXT", {"A.TXT"}},
      {"SUB/a*.*", {"A", "A.TXT", "AB.C", "ABC.CPP"}},
      {"SUB\\?.*", {"A", "Z", "A.TXT", "B"}},
      {"SUB\\??.?", {"A", "Z", "AB.C", "B"}},  // "?" also matches nothing at the end
      {"SUB\\*", {"A", "Z", "B"}},             // no extension
      {"SUB\\*.C*", {"AB.C", "ABC.CPP"}},
      {"C:SUB\\A.TXT", {"A.TXT"}},
      {"C:\\SUB\\.\\..\\*.*", {"ROOTFILE.TXT"}},
      {"SUB\\NONE.*", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchNames(c.pattern, kAttrReadOnly | kAttrArchive), c.names) << c.pattern;
  }
  SearchRec rec;
  EXPECT_EQ(FindFirst("MISSING\\*.*", kAttrAnyFile, rec), kDosPathNotFound);
  EXPECT_EQ(FindFirst("Q:\\*.*", kAttrAnyFile, rec), kDosInvalidDrive);
  EXPECT_EQ(FindFirst("A:\\*.*", kAttrAnyFile, rec), kDosDriveNotReady);
  EXPECT_TRUE(AllSlotsFree());
}

TEST_F(DosSearch, UnreadableDirectoryEndsTheSearchAtOnce) {
  tree.Dir("LOCKED/inner");
  tree.Chmod("LOCKED", 0300);  // may be searched, not read
  ASSERT_EQ(ChangeDirectory("LOCKED"), kDosOk);
  SearchRec rec;
  const int status = FindFirst("*.*", kAttrAnyFile, rec);
  if (geteuid() != 0) {
    EXPECT_NE(status, kDosOk);
    EXPECT_NE(status, kDosNoMoreFiles);
    EXPECT_EQ(FindNext(rec), kDosNoMoreFiles);
  }
  FindClose(rec);
  EXPECT_TRUE(AllSlotsFree());
}

TEST_F(DosSearch, KeptNamesStayWithinTheirBoundOverManyLargeDirectories) {
  // Five directories of about 1 MB of names each: more than the cache keeps.
  const std::string long_name(248, 'n');
  for (int d = 0; d < 5; ++d) {
    const std::string directory = "BIG" + std::to_string(d);
    tree.Dir(directory);
    for (int f = 0; f < 3500; ++f) {
      const std::string path = tree.Path(directory + "/" + long_name + std::to_string(f));
      close(open(path.c_str(), O_WRONLY | O_CREAT, 0644));
    }
  }
  const auto& volume = static_cast<const HostDrive&>(*dos_state.drives['C' - 'A'].volume);
  for (int round = 0; round < 2; ++round) {
    for (int d = 0; d < 5; ++d) {
      ASSERT_EQ(ChangeDirectory("\\BIG" + std::to_string(d)), kDosOk);
      EXPECT_EQ(SearchNames("*.*", kAttrAnyFile).size(), 3502u);
      EXPECT_LE(volume.KeptNames().KeptBytes(), NameCache::kMaxKeptBytes);
    }
  }
}

TEST_F(DosSearch, LargeDirectoryIsHandedOutInPiecesWithTheSameEntries) {
  // 30 files and 5 directories, some hidden or long-named (with aliases).
  for (int i = 0; i < 30; ++i)
    tree.File("MANY/" + std::string(i % 7 == 0 ? ".f" : "file") + std::to_string(i) + ".txt");
  for (int i = 0; i < 5; ++i)
    tree.Dir("MANY/Directory number " + std::to_string(i));
  ASSERT_EQ(ChangeDirectory("MANY"), kDosOk);
  auto& volume = static_cast<HostDrive&>(*dos_state.drives['C' - 'A'].volume);
  const struct {
    const char* pattern;
    std::uint8_t mask;
  } searches[] = {{"*.*", kAttrAnyFile},
                  {"*.*", 0},
                  {"FILE1*.TXT", kAttrAnyFile},
                  {"DIRECT*", kAttrDirectory},
                  {"NONE.*", kAttrAnyFile}};
  for (const auto& search : searches) {
    volume.SetSearchPieceEntries(HostDrive::kSearchPieceEntries);
    int whole_end = 0;
    const std::vector<std::string> whole = SearchNames(search.pattern, search.mask, &whole_end);
    volume.SetSearchPieceEntries(4);
    int pieces_end = 0;
    EXPECT_EQ(SearchNames(search.pattern, search.mask, &pieces_end), whole) << search.pattern;
    EXPECT_EQ(pieces_end, whole_end) << search.pattern;
  }
  EXPECT_TRUE(AllSlotsFree());

  // Each piece is looked at when it is reached: a file gone by then is
  // not listed, one gone after its piece was looked at still is.
  SearchRec rec;
  ASSERT_EQ(FindFirst("*.*", kAttrAnyFile, rec), kDosOk);  // ".", "..", then 4 entries
  ASSERT_EQ(FindNext(rec), kDosOk);
  ASSERT_EQ(FindNext(rec), kDosOk);
  EXPECT_EQ(rec.Found.Name, "F0~1.TXT");
  ASSERT_EQ(unlink(tree.Path("MANY/.f14.txt").c_str()), 0);    // in the first piece
  ASSERT_EQ(unlink(tree.Path("MANY/file29.txt").c_str()), 0);  // in a later one
  std::vector<std::string> rest;
  const Directory& many = *dos_state.drives['C' - 'A'].open.back();
  while (FindNext(rec) == kDosOk) {
    rest.push_back(rec.Found.Name.Str());
    // Each entry's host name is known while it is delivered.
    if (rec.Found.Name == "F21~1.TXT") {
      EXPECT_EQ(volume.Details(many, rec.Found.Name.View()).long_name, ".f21.txt");
    }
    if (rec.Found.Name == "FILE9.TXT") {
      EXPECT_EQ(volume.Details(many, rec.Found.Name.View()).long_name, "file9.txt");
    }
  }
  EXPECT_NE(std::find(rest.begin(), rest.end(), "F14~1.TXT"), rest.end());
  EXPECT_EQ(std::find(rest.begin(), rest.end(), "FILE29.TXT"), rest.end());
  EXPECT_EQ(rest.size(), 30u + 5u - 2u);

  // After it, a subdirectory is entered by its DOS name or its host name,
  // and a file still is none.
  EXPECT_EQ(ChangeDirectory("DIRECT~4"), kDosOk);
  EXPECT_EQ(GetCurrentDirectory(), "C:\\MANY\\DIRECT~4");
  EXPECT_EQ(ChangeDirectory("..\\Directory number 1"), kDosOk);
  EXPECT_EQ(GetCurrentDirectory(), "C:\\MANY\\DIRECT~2");
  EXPECT_EQ(ChangeDirectory("..\\FILE1.TXT"), kDosPathNotFound);
  EXPECT_EQ(ChangeDirectory("..\\file1.txt"), kDosPathNotFound);
  EXPECT_EQ(GetCurrentDirectory(), "C:\\MANY\\DIRECT~2");
}

TEST_F(DosSearch, DirectoryOnAnotherDeviceListsAsEmptyButCanBeEntered) {
  tree.Dir("SUB/dir/deeper");
  // Every directory below the root now looks like another file system.
  static_cast<HostDrive&>(*dos_state.drives['C' - 'A'].volume)
      .SetRootDevice(static_cast<dev_t>(-1));
  EXPECT_EQ(SearchNames("*.*", kAttrAnyFile), (std::vector<std::string>{"ROOTFILE.TXT", "SUB"}));
  ASSERT_EQ(ChangeDirectory("SUB"), kDosOk);
  EXPECT_EQ(SearchNames("*.*", kAttrAnyFile), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(ChangeDirectory("DIR"), kDosPathNotFound);
}

TEST(KeptHostNames, OnlyNamesReadWellAfterTheLastChangeStandInForANewRead) {
  struct stat dir_stat {};
  dir_stat.st_size = 4096;
  dir_stat.st_mtim = {1000, 5};
  dir_stat.st_ctim = {1000, 7};
  struct stat changed = dir_stat;
  changed.st_mtim = {1000, 9};
  const struct {
    time_t read_start;
    bool partial;
    bool left_out_hidden;
    const struct stat* now;
    bool settled;
  } cases[] = {
      {1003, false, false, &dir_stat, true},
      {1002, false, false, &dir_stat, false},  // within the times' resolution
      {999, false, false, &dir_stat, false},
      {1003, true, false, &dir_stat, false},  // only the subdirectories held
      {1003, false, true, &dir_stat, false},  // the printer's files left out
      {1003, false, false, &changed, false},
  };
  for (const auto& c : cases) {
    KeptNames kept;
    kept.ReadWith(dir_stat);
    kept.read_start = {c.read_start, 0};
    kept.left_out_hidden = c.left_out_hidden;
    kept.names.SetPartial(c.partial);
    EXPECT_EQ(kept.SettledFor(*c.now), c.settled) << c.read_start << c.partial << c.left_out_hidden;
  }
}

TEST(DosMountPoint, ProcBelowTheHostRootListsAsEmpty) {
  struct stat root_stat {
  }, proc_stat{};
  if (stat("/", &root_stat) != 0 || stat("/proc/self", &proc_stat) != 0 ||
      root_stat.st_dev == proc_stat.st_dev) {
    GTEST_SKIP() << "no /proc mounted below /";
  }
  MachineConfig config;
  config.drives = {{'C', "/"}};
  testing_support::FreshMachine(config);
  ASSERT_EQ(ChangeDirectory("\\PROC"), kDosOk);
  EXPECT_EQ(GetCurrentDirectory(), "C:\\PROC");
  EXPECT_EQ(SearchNames("*.*", kAttrAnyFile), (std::vector<std::string>{".", ".."}));
}

TEST_F(DosSearch, SeveralSearchesAtOnce) {
  Start({{'C', "LABEL"}});
  ASSERT_EQ(ChangeDirectory("SUB"), kDosOk);
  SearchRec walk;
  SearchRec label;
  ASSERT_EQ(FindFirst("*.*", kAttrAnyFile, walk), kDosOk);
  ASSERT_EQ(FindNext(walk), kDosOk);  // ".."
  ASSERT_EQ(FindFirst("\\*.*", kAttrVolumeId, label), kDosOk);
  EXPECT_EQ(label.Found.Name, "LABEL");
  EXPECT_NE(label.slot, walk.slot);
  ASSERT_EQ(FindNext(walk), kDosOk);
  EXPECT_EQ(walk.Found.Name, "HIDDEN~1");
  EXPECT_EQ(FindNext(label), kDosNoMoreFiles);
  int more = 0;
  while (FindNext(walk) == kDosOk)
    ++more;
  EXPECT_EQ(more, 5);
  EXPECT_TRUE(AllSlotsFree());
  // A record started again without finishing reuses its own slot.
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(FindFirst("*.*", kAttrAnyFile, walk), kDosOk);
  EXPECT_LE(dos_state.searches.size(), 2u);
}

// Two searches of one directory opened twice, the second after it
// changed: the names the first one's directory holds (its listing, a host
// name looked up) are not rewritten by the second one's read, which the
// cache keeps in their place.
TEST_F(DosSearch, ASecondSearchOfAChangedDirectoryLeavesTheFirstOnesNames) {
  auto& volume = static_cast<HostDrive&>(*dos_state.drives['C' - 'A'].volume);
  DosObserver observer;  // so the search keeps its directory
  dos_state.observer = &observer;
  SearchRec first;
  ASSERT_EQ(FindFirst("SUB\\*.*", kAttrAnyFile, first), kDosOk);
  const DirectoryPtr sub = dos_state.searches[first.slot].directory;
  ASSERT_NE(sub, nullptr);
  const DirectoryNames* listed = volume.ListedNames(*sub);
  ASSERT_NE(listed, nullptr);
  const std::size_t count = listed->Count();
  std::string_view host_name;
  ASSERT_TRUE(volume.HostNameOf(*sub, "A.TXT", host_name));

  tree.File("SUB/added later.txt");
  const timespec times[2] = {{946684800, 0}, {946684800, 0}};  // 1 January 2000
  ASSERT_EQ(utimensat(AT_FDCWD, tree.Path("SUB").c_str(), times, 0), 0);
  EXPECT_EQ(SearchNames("\\SUB\\*.*", kAttrAnyFile).size(), count + 3);  // with the dots

  EXPECT_EQ(listed->Count(), count);
  EXPECT_EQ(host_name, "a.txt");
  int more = 0;
  while (FindNext(first) == kDosOk)
    ++more;
  EXPECT_EQ(more, static_cast<int>(count) + 1);  // ".." and the rest of what it found
  dos_state.observer = nullptr;
}

}  // namespace
