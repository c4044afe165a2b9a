/*
 * The record keeper over a walk's searches: what each disk and entry record
 * holds, when the sinks hear of them, the contents it sums and those it
 * leaves alone, and the problems it keeps for the closing message. The walk
 * is the DOS calls a walk makes: a search of "*.*" with every attribute in
 * each directory.
 */
#include "platform/record/record_keeper.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_state.h"
#include "platform/hostfs/host_drive.h"
#include "platform/machine/machine.h"
#include "platform/pool/sum_pool.h"
#include "platform/text/date_text.h"
#include "tests/support/archiver_runs.h"
#include "tests/support/disk_images.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using testing_support::HostTree;
using testing_support::Utc;

// The SHA-256 of "hello".
constexpr const char* kHelloSha256 =
    "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

// Writes down what it is told, one line each, and keeps the records.
class Log : public RecordSink {
 public:
  bool WantsPages() const override { return wants_pages; }
  bool WantsContentSha256() const override { return wants_sha256; }
  bool WantsMemberSums() const override { return wants_member_sums; }
  bool WantsDetails() const override { return wants_details; }
  void DiskBegun(const DiskRecord& disk) override {
    lines.push_back("begun " + std::to_string(disk.number) + " " + disk.name);
  }
  void EntryRecorded(const EntryRecord& entry) override {
    if (on_entry)
      on_entry(entry);
    lines.push_back("entry " + entry.directory + " " + entry.entry.Name.Str() + " page " +
                    std::to_string(entry.page));
    entries.push_back(entry);
  }
  void MemberRecorded(const EntryRecord& archive, const MemberRecord& member) override {
    lines.push_back("member of " + archive.entry.Name.Str() + ": " + member.archive + " " +
                    member.name + " page " + std::to_string(archive.page));
    members.push_back(member);
  }
  void ArchiveEnded(const EntryRecord& /*archive*/, const ArchiveRecord& listing) override {
    lines.push_back("archive " + listing.path + " " + std::to_string(listing.members) +
                    (listing.reason.empty() ? "" : " " + listing.reason));
  }
  void DiskEnded(const DiskRecord& disk) override {
    lines.push_back("ended " + std::to_string(disk.number));
    disks.push_back(disk);
  }
  void RunEnded(bool complete) override {
    lines.push_back(complete ? "run complete" : "run incomplete");
  }

  const EntryRecord& Entry(const std::string& name) const {
    for (const EntryRecord& entry : entries) {
      if (entry.entry.Name == name)
        return entry;
    }
    throw std::runtime_error("no entry " + name);
  }

  std::vector<std::string> lines;
  std::vector<EntryRecord> entries;
  std::vector<MemberRecord> members;
  std::vector<DiskRecord> disks;
  std::function<void(const EntryRecord&)> on_entry;
  bool wants_pages = true;
  bool wants_sha256 = true;
  bool wants_member_sums = true;
  bool wants_details = true;
};

// A host directory whose ReadContents reports a damaged file, as an image's
// would; its files are read as the record comes to them, never ahead.
class DamagingDrive : public HostDrive {
 public:
  using HostDrive::HostDrive;
  void SumContentsAhead(const ContentRequest&) override {}
  ContentResult ReadContents(const Directory& dir, std::string_view dos_name,
                             const ContentSink& sink) override {
    if (dos_name == "BAD.DAT")
      return {ContentState::Damaged, "its chain is cross-linked at cluster 7"};
    if (dos_name == "SHUT.TXT")
      return {ContentState::NotRead, "Permission denied"};
    return HostDrive::ReadContents(dir, dos_name, sink);
  }
};

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Searches every directory below the current one, as the walk does, smallest path first.
void Walk() {
  std::vector<std::string> pending = {GetCurrentDirectory().Str()};
  while (!pending.empty()) {
    const std::string path = pending.front();
    pending.erase(pending.begin());
    ASSERT_EQ(ChangeDirectory(path), kDosOk) << path;
    SearchRec rec;
    rec.walk = true;
    for (int status = FindFirst("*.*", kAttrAnyFile, rec); status == kDosOk;
         status = FindNext(rec)) {
      if ((rec.Found.Attr & kAttrDirectory) == 0 || rec.Found.Name == "." || rec.Found.Name == "..")
        continue;
      // Past 64 characters a directory is listed, never entered.
      const std::string below = path + (path.back() == '\\' ? "" : "\\") + rec.Found.Name.Str();
      if (below.size() - 2 <= 64)
        pending.push_back(below);
    }
  }
}

class RecordKeeperTest : public testing::Test {
 protected:
  testing_support::ScopedTimeZone utc_{"UTC"};

  void SetUp() override {
    Write(tree.Path("hello.txt"), "hello");
    tree.SetTime("hello.txt", Utc(1991, 3, 7, 9, 5));
    tree.Dir("SUB");
    Write(tree.Path("SUB/COPY.TXT"), "hello");
    tree.SetTime("SUB/COPY.TXT", Utc(1990, 12, 31, 23, 58));
  }

  void Start(bool hash) {
    MachineConfig config;
    config.start_directory = tree.Root();
    config.labels = {{'C', "CATALOGUE"}};
    config.hash_contents = hash;
    testing_support::FreshMachine(config);
    AddRecordSink(&log);
  }

  // A fresh machine with the box's image file at relative (no FAT image, or
  // none at all) in drive A:; the status of the change to A:\.
  int StartOnBoxImage(const std::string& relative) {
    MachineConfig config;
    config.start_directory = tree.Root();
    config.drives = {{'A', tree.Path(relative), true, 0, true}};
    testing_support::FreshMachine(config);
    AddRecordSink(&log);
    return ChangeDirectory("A:\\");
  }

  HostTree tree;
  Log log;
};

TEST_F(RecordKeeperTest, RecordsEachListedEntryOnceItsDirectoryIsDone) {
  Start(/*hash=*/false);
  // Searches outside a disk, and inside one a label search and a search the
  // walk did not mark (a check of the start directory), are not the walk's.
  Walk();
  SetRecordPageSource([](std::span<EntryRecord> entries) {
    for (EntryRecord& entry : entries)
      entry.page = entry.directory == "\\" ? 1 : 2;
  });
  ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
  RecordDiskBegun("FIRST");
  SearchRec label;
  FindFirst("\\*.*", kAttrVolumeId, label);
  SearchRec check;
  for (int status = FindFirst("*.*", kAttrAnyFile, check); status == kDosOk;
       status = FindNext(check)) {
  }
  Walk();
  RecordDiskEnded(0);
  RecordRunEnded(true);
  RecordRunEnded(false);

  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "begun 1 FIRST", "entry \\ SUB page 1", "entry \\ HELLO.TXT page 1",
                           "entry \\SUB COPY.TXT page 2", "ended 1", "run complete"}));
  const DiskRecord& disk = log.disks.at(0);
  EXPECT_EQ(disk.letter, 'C');
  EXPECT_EQ(disk.identity.label, "CATALOGUE");
  EXPECT_EQ(disk.identity.file_system, "host");
  EXPECT_GT(disk.identity.total_bytes, 0u);
  EXPECT_TRUE(disk.image_sha256.empty());
  EXPECT_EQ(disk.first_page, 1u);
  EXPECT_EQ(disk.files, 2u);
  EXPECT_EQ(disk.directories, 2u);
  EXPECT_EQ(disk.bytes, 10u);
  EXPECT_EQ(IsoDateTime(DosDateTimeParts(disk.oldest)), "1990-12-31T23:58:00");
  EXPECT_EQ(IsoDateTime(DosDateTimeParts(disk.newest)), "1991-03-07T09:05:00");
  EXPECT_TRUE(disk.problem.empty());
  // The host name stands beside the DOS name where they differ; no sums without --hash.
  EXPECT_EQ(log.Entry("HELLO.TXT").details.long_name, "hello.txt");
  EXPECT_TRUE(log.Entry("COPY.TXT").details.long_name.empty());
  EXPECT_FALSE(log.Entry("HELLO.TXT").sums.has_value());
}

// On an image the deleted entries follow a directory's listed ones, each
// with the first cluster its entry still names.
TEST_F(RecordKeeperTest, DeletedEntriesOfAnImageKeepTheirFirstCluster) {
  testing_support::ImageContent content;
  content.files = {{"KEPT.TXT", std::string(3000, 'k'), 0, ""}, {"GONE.TXT", "gone", 0, ""}};
  const std::string image = testing_support::MakeFloppy(tree, "d.img", 720, content);
  const std::uint32_t gone_cluster = testing_support::ImageClusters(image, "GONE.TXT")[0];
  testing_support::AddToImage(image, {"", {}, {}, {"GONE.TXT"}});
  MachineConfig config;
  config.start_directory = tree.Root();
  config.drives = {{'A', image, true, 0}};
  testing_support::FreshMachine(config);
  AddRecordSink(&log);
  ASSERT_EQ(ChangeDirectory("A:\\"), kDosOk);
  RecordDiskBegun("DELETED");
  Walk();
  RecordDiskEnded(0);
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0].entry.Name, "KEPT.TXT");
  const EntryRecord& gone = log.entries[1];
  EXPECT_EQ(gone.entry.Name, "?ONE.TXT");
  EXPECT_EQ(gone.state, EntryState::Deleted);
  EXPECT_EQ(gone.details.first_cluster, gone_cluster);
}

// A subdirectory whose DOS path is exactly 64 characters is entered; one
// character more and it is recorded as skipped.
TEST_F(RecordKeeperTest, ADirectoryPast64CharactersIsSkippedOneOfExactly64IsNot) {
  const std::string deep = "D1234567.890/D1234567.890/D1234567.890/D1234567.890";  // \... 52
  tree.Dir(deep + "/ABCDEFG.IJK");   // 52 + 1 + 11 = 64
  tree.Dir(deep + "/ABCDEFGH.IJK");  // 65
  Start(/*hash=*/false);
  ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
  RecordDiskBegun("DEEP");
  Walk();
  RecordDiskEnded(0);
  EXPECT_EQ(log.Entry("ABCDEFG.IJK").state, EntryState::Listed);
  EXPECT_EQ(log.Entry("ABCDEFGH.IJK").state, EntryState::Skipped);
  EXPECT_EQ(log.Entry("ABCDEFGH.IJK").reason, "its DOS path would pass 64 characters");
}

TEST_F(RecordKeeperTest, WithNoSinkWantingPagesEntriesGoOnAsFoundAndNoPageIsAsked) {
  log.wants_pages = false;
  Start(/*hash=*/false);
  int pages_asked = 0;
  SetRecordPageSource([&](std::span<EntryRecord>) { ++pages_asked; });
  ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
  RecordDiskBegun("FIRST");
  SearchRec rec;
  rec.walk = true;
  ASSERT_EQ(FindFirst("*.*", kAttrAnyFile, rec), kDosOk);
  while (log.lines.size() < 2 && FindNext(rec) == kDosOk) {
  }
  // The first entry is recorded before its directory's search is over.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"begun 1 FIRST", "entry \\ SUB page 0"}));
  Walk();
  RecordDiskEnded(0);
  EXPECT_EQ(pages_asked, 0);
  EXPECT_EQ(log.entries.size(), 4u);  // SUB found twice: by the search above and by the walk
  EXPECT_EQ(log.Entry("HELLO.TXT").details.long_name, "hello.txt");
}

TEST_F(RecordKeeperTest, SumsHostFilesWithHashButNeverLinksOrFifos) {
  tree.Symlink("hello.txt", "link.txt");
  tree.Fifo("pipe");
  // SHA-256 only when a sink asks for it (the box's duplicates); the other sums always.
  log.wants_sha256 = false;
  Start(/*hash=*/true);
  RecordDiskBegun("UNASKED");
  Walk();
  RecordDiskEnded(0);
  ASSERT_TRUE(log.Entry("HELLO.TXT").sums.has_value());
  EXPECT_FALSE(log.Entry("HELLO.TXT").sums->has_sha256);
  EXPECT_EQ(HexText(log.Entry("HELLO.TXT").sums->sha1), "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d");

  log = {};
  Start(/*hash=*/true);
  RecordDiskBegun("HASHED");
  Walk();
  RecordDiskEnded(0);

  for (const char* name : {"HELLO.TXT", "COPY.TXT"}) {
    const EntryRecord& entry = log.Entry(name);
    ASSERT_TRUE(entry.sums.has_value()) << name;
    EXPECT_TRUE(entry.sums->has_sha256) << name;
    EXPECT_EQ(HexText(entry.sums->sha256), kHelloSha256) << name;
    EXPECT_EQ(entry.sums->bytes, 5u);
    EXPECT_EQ(Crc32Text(entry.sums->crc32), "3610a686");
  }
  for (const char* name : {"LINK.TXT", "PIPE"}) {
    EXPECT_FALSE(log.Entry(name).sums.has_value()) << name;
    EXPECT_EQ(log.Entry(name).state, EntryState::Listed) << name;
  }
  EXPECT_EQ(RecordedProblems().unread_files, 0u);
  EXPECT_EQ(log.disks.at(0).first_page, 0u);
}

TEST_F(RecordKeeperTest, ADamagedFileGetsNoSumsAndIsNamedAmongTheDamagedFiles) {
  Write(tree.Path("BAD.DAT"), "lost");
  Start(/*hash=*/true);
  InsertDriveVolume('D', std::make_unique<DamagingDrive>(tree.Root()));
  ASSERT_EQ(ChangeDirectory("D:\\"), kDosOk);
  RecordDiskBegun("IMAGE");
  Walk();
  // The program ends in the middle of its disk.
  RecordRunEnded(false);

  EXPECT_EQ(log.Entry("BAD.DAT").state, EntryState::Damaged);
  EXPECT_FALSE(log.Entry("BAD.DAT").sums.has_value());
  EXPECT_TRUE(log.Entry("HELLO.TXT").sums.has_value());
  EXPECT_EQ(log.lines.back(), "run incomplete");
  EXPECT_EQ(log.lines.at(log.lines.size() - 2), "ended 1");
  // The DOS side names it, once, for the paper and the closing message.
  EXPECT_TRUE(RecordedProblems().first_files.empty());
  ASSERT_EQ(DamagedFiles().size(), 1u);
  EXPECT_EQ(DamagedFiles()[0].host_path, tree.Root() + "/BAD.DAT");
  EXPECT_EQ(DamagedFiles()[0].dos_path, "D:\\BAD.DAT");
  EXPECT_EQ(DamagedFiles()[0].reason, "its chain is cross-linked at cluster 7");
}

// A disk's bytes count files past 2 and 4 GB whole.
TEST_F(RecordKeeperTest, ADisksBytesCountFilesPast2And4GBWhole) {
  tree.File("three.bin", 3'000'000'000);
  tree.File("five.bin", 5'000'000'000);
  Start(/*hash=*/false);
  RecordDiskBegun("LARGE");
  Walk();
  RecordDiskEnded(0);
  ASSERT_EQ(log.disks.size(), 1u);
  EXPECT_EQ(log.disks[0].files, 4u);
  EXPECT_EQ(log.disks[0].bytes, 5u + 5u + 3'000'000'000u + 5'000'000'000u);
}

// A host directory where big.bin is changed as it is read: before its first
// byte, or between its first chunk and the rest (never read ahead).
class ChangingDrive : public HostDrive {
 public:
  ChangingDrive(const std::string& root, std::function<void()> change, bool before_read)
      : HostDrive(root), change_(std::move(change)), before_read_(before_read) {}
  void SumContentsAhead(const ContentRequest&) override {}
  ContentResult ReadContents(const Directory& dir, std::string_view dos_name,
                             const ContentSink& sink) override {
    if (dos_name != "BIG.BIN")
      return HostDrive::ReadContents(dir, dos_name, sink);
    if (before_read_)
      change_();
    bool changed = before_read_;
    return HostDrive::ReadContents(dir, dos_name, [&](const std::uint8_t* data, std::size_t bytes) {
      sink(data, bytes);
      if (!changed)
        change_();
      changed = true;
    });
  }

 private:
  std::function<void()> change_;
  bool before_read_;
};

// Sums count only for the bytes of the size listed, read from a file that
// held still: one that changes meanwhile is not read, and says so.
TEST_F(RecordKeeperTest, AHostFileChangedWhileItIsReadHasNoSums) {
  constexpr off_t kBigBytes = 3 << 20;  // several read chunks
  const std::string big = tree.Path("big.bin");
  struct Case {
    const char* name;
    bool before_read;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"cut", false, [&] { ASSERT_EQ(truncate(big.c_str(), 100'000), 0); }},
      {"grown", false, [&] { std::ofstream(big, std::ios::app) << "more"; }},
      {"rewritten in place, same size", false,
       [&] {
         std::fstream(big, std::ios::in | std::ios::out | std::ios::binary) << "new";
         tree.SetTime("big.bin", Utc(2001, 1, 1, 0, 0));
       }},
      {"replaced at its name", false,
       [&] {
         tree.File("other.tmp", kBigBytes);
         ASSERT_EQ(std::rename(tree.Path("other.tmp").c_str(), big.c_str()), 0);
       }},
      {"another size than listed", true, [&] { ASSERT_EQ(truncate(big.c_str(), 5), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.File("big.bin", kBigBytes);
    log = {};
    Start(/*hash=*/true);
    InsertDriveVolume('D', std::make_unique<ChangingDrive>(tree.Root(), c.change, c.before_read));
    ASSERT_EQ(ChangeDirectory("D:\\"), kDosOk);
    RecordDiskBegun("CHANGING");
    Walk();
    RecordDiskEnded(0);

    const EntryRecord& entry = log.Entry("BIG.BIN");
    EXPECT_EQ(entry.state, EntryState::NotRead);
    EXPECT_EQ(entry.reason, "changed while it was read");
    EXPECT_FALSE(entry.sums.has_value());
    EXPECT_TRUE(log.Entry("HELLO.TXT").sums.has_value());
    EXPECT_EQ(RecordedProblems().unread_files, 1u);
    ASSERT_EQ(RecordedProblems().first_files.size(), 1u);
    EXPECT_EQ(RecordedProblems().first_files[0].what, "could not be read (changed while it was read)");
  }

  // Left alone, the same file is summed whole.
  tree.File("big.bin", kBigBytes);
  log = {};
  Start(/*hash=*/true);
  InsertDriveVolume('D', std::make_unique<ChangingDrive>(tree.Root(), [] {}, false));
  ASSERT_EQ(ChangeDirectory("D:\\"), kDosOk);
  RecordDiskBegun("STILL");
  Walk();
  RecordDiskEnded(0);
  ASSERT_TRUE(log.Entry("BIG.BIN").sums.has_value());
  EXPECT_EQ(log.Entry("BIG.BIN").sums->bytes, static_cast<std::uint64_t>(kBigBytes));
  EXPECT_EQ(log.Entry("BIG.BIN").state, EntryState::Listed);
}

// A file summed ahead that changes before the record comes to it gets what
// reading it then gives: not read, changed while it was read, or new sums.
TEST_F(RecordKeeperTest, AFileChangedAfterItsReadAheadGetsWhatReadingItThenGives) {
  const std::string later = tree.Path("later.txt");
  const auto sha1_of = [](const std::string& bytes) {
    ContentSummer summer;
    summer.Add(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return HexText(summer.Finish().sha1);
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    EntryState state;
    std::string reason;
    std::string sums_of;  // when read
  };
  const std::vector<Case> cases = {
      {"left alone", [] {}, EntryState::Listed, "", "later"},
      {"removed", [&] { std::filesystem::remove(later); }, EntryState::NotRead,
       "No such file or directory", ""},
      {"rewritten, the same size",
       [&] {
         Write(later, "LATER");
         tree.SetTime("later.txt", Utc(2001, 1, 1, 0, 0));
       },
       EntryState::Listed, "", "LATER"},
      {"grown", [&] { std::ofstream(later, std::ios::app) << "!"; }, EntryState::NotRead,
       "changed while it was read", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(tree.Path("early.txt"), "early");
    Write(later, "later");
    tree.SetTime("later.txt", Utc(1999, 1, 1, 0, 0));
    log = {};
    log.wants_pages = false;  // each entry handed on as its contents are read
    MachineConfig config;
    config.start_directory = tree.Root();
    config.hash_contents = true;
    config.threads = 8;
    testing_support::FreshMachine(config);
    AddRecordSink(&log);
    // After EARLY.TXT, the pool has read LATER.TXT already.
    log.on_entry = [&](const EntryRecord& entry) {
      if (entry.entry.Name == "EARLY.TXT") {
        SumPool::Shared().WaitUntilIdle();
        c.change();
      }
    };
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    RecordDiskBegun("CHANGED");
    Walk();
    RecordDiskEnded(0);
    const EntryRecord& entry = log.Entry("LATER.TXT");
    EXPECT_EQ(entry.state, c.state);
    EXPECT_EQ(entry.reason, c.reason);
    ASSERT_EQ(entry.sums.has_value(), !c.sums_of.empty());
    if (entry.sums) {
      EXPECT_EQ(HexText(entry.sums->sha1), sha1_of(c.sums_of));
    }
  }
}

// A sink that takes no details (a DAT file) gets no long names; a file that
// cannot be read is still named by its host name.
TEST_F(RecordKeeperTest, WithNoSinkWantingDetailsAnUnreadFileIsStillNamedOnTheHost) {
  Write(tree.Path("shut.txt"), "closed");
  log.wants_details = false;
  Start(/*hash=*/true);
  InsertDriveVolume('D', std::make_unique<DamagingDrive>(tree.Root()));
  ASSERT_EQ(ChangeDirectory("D:\\"), kDosOk);
  RecordDiskBegun("NO DETAILS");
  Walk();
  RecordDiskEnded(0);

  EXPECT_EQ(log.Entry("HELLO.TXT").details.long_name, "");
  EXPECT_TRUE(log.Entry("HELLO.TXT").sums.has_value());
  EXPECT_EQ(log.Entry("SHUT.TXT").state, EntryState::NotRead);
  EXPECT_EQ(RecordedProblems().unread_files, 1u);
  ASSERT_EQ(RecordedProblems().first_files.size(), 1u);
  EXPECT_EQ(RecordedProblems().first_files[0].where, tree.Root() + "/shut.txt");
  EXPECT_EQ(RecordedProblems().first_files[0].what, "could not be read (Permission denied)");
}

TEST_F(RecordKeeperTest, ABoxImageThatIsNoFatImageIsAnEmptyDiskWithItsProblem) {
  Write(tree.Path("garbage.img"), std::string(4096, 'x'));
  ASSERT_EQ(StartOnBoxImage("garbage.img"), kDosOk);
  RecordDiskBegun("GARBAGE");
  Walk();
  RecordDiskEnded(7);

  ASSERT_EQ(log.disks.size(), 1u);
  const DiskRecord& disk = log.disks[0];
  EXPECT_EQ(disk.files, 0u);
  EXPECT_EQ(disk.first_page, 7u);
  EXPECT_EQ(disk.identity.image_file, tree.Path("garbage.img"));
  EXPECT_EQ(disk.identity.image_bytes, 4096u);
  // sha256sum of 4096 "x".
  EXPECT_EQ(disk.image_sha256, "a2e659dacb4691e887ac0139f8893d04764ee197d70fb73d3190d56113d18e3e");
  EXPECT_EQ(disk.problem.rfind("not a FAT disk image (", 0), 0u) << disk.problem;
  ASSERT_EQ(RecordedProblems().disks.size(), 1u);
  EXPECT_EQ(RecordedProblems().disks[0].where, tree.Path("garbage.img"));
}

TEST_F(RecordKeeperTest, ABoxImageThatIsGoneIsAnEmptyDiskThatCannotBeOpened) {
  ASSERT_EQ(StartOnBoxImage("gone.img"), kDosOk);
  RecordDiskBegun("GONE");
  RecordDiskEnded(0);
  ASSERT_EQ(log.disks.size(), 1u);
  EXPECT_EQ(log.disks[0].problem, "cannot open: no such file or directory");
  EXPECT_TRUE(log.disks[0].image_sha256.empty());
}

TEST_F(RecordKeeperTest, WithoutASinkNothingWatches) {
  testing_support::FreshMachine({});
  RecordDiskBegun("NOTHING");
  EXPECT_FALSE(KeepingRecord());
  EXPECT_EQ(dos_state.observer, nullptr);
}

}  // namespace

namespace {

// An archive's members follow its entry, an archive inside one after the
// member that holds it, whether the entries wait for their pages or not; a
// member whose data was changed is damaged and named among the damaged
// files; an archive too large to be held is read again through its drive.
TEST_F(RecordKeeperTest, AnArchivesMembersFollowItsEntryAndADamagedOneIsNamed) {
  using testing_support::RunArchiver;
  testing_support::WriteHostFile(tree.Path("in/A.TXT"), "hello");
  testing_support::WriteHostFile(tree.Path("in/B.TXT"), std::string(3000, 'b'));
  RunArchiver(tree, "in", {"zip", "-q", "-0", "INNER.ZIP", "A.TXT"});
  RunArchiver(tree, "in", {"zip", "-q", "-0", "../SUB/PKG.ZIP", "B.TXT", "INNER.ZIP"});
  std::string big(std::size_t{17} << 20, 'z');
  Write(tree.Path("in/BIG.BIN"), big);
  RunArchiver(tree, "in", {"zip", "-q", "-0", "../SUB/BIG.ZIP", "BIG.BIN"});
  std::vector<std::uint8_t> bytes = testing_support::ReadHostFile(tree.Path("SUB/PKG.ZIP"));
  const auto b = std::find(bytes.begin(), bytes.end(), 'b');
  *b = 'c';
  std::ofstream(tree.Path("SUB/PKG.ZIP"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  std::filesystem::remove_all(tree.Path("in"));

  for (const bool pages : {true, false}) {
    SCOPED_TRACE(pages ? "with pages" : "without");
    log = {};
    log.wants_pages = pages;
    Start(/*hash=*/true);
    SetRecordPageSource([](std::span<EntryRecord> entries) {
      for (EntryRecord& entry : entries)
        entry.page = 4;
    });
    ASSERT_EQ(ChangeDirectory("C:\\SUB"), kDosOk);
    RecordDiskBegun("ARCHIVES");
    Walk();
    RecordDiskEnded(0);
    const std::string page = pages ? "4" : "0";
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "begun 1 ARCHIVES",
                             "entry \\SUB BIG.ZIP page " + page,
                             "member of BIG.ZIP: \\SUB\\BIG.ZIP BIG.BIN page " + page,
                             "archive \\SUB\\BIG.ZIP 1",
                             "entry \\SUB COPY.TXT page " + page,
                             "entry \\SUB PKG.ZIP page " + page,
                             "member of PKG.ZIP: \\SUB\\PKG.ZIP B.TXT page " + page,
                             "member of PKG.ZIP: \\SUB\\PKG.ZIP INNER.ZIP page " + page,
                             "member of PKG.ZIP: \\SUB\\PKG.ZIP>INNER.ZIP A.TXT page " + page,
                             "archive \\SUB\\PKG.ZIP>INNER.ZIP 1",
                             "archive \\SUB\\PKG.ZIP 2",
                             "ended 1",
                         }));
    ASSERT_EQ(log.members.size(), 4u);
    EXPECT_EQ(log.members[0].bytes, big.size());
    EXPECT_TRUE(log.members[0].sums.has_value());
    EXPECT_EQ(log.members[1].state, EntryState::Damaged);
    EXPECT_FALSE(log.members[1].sums.has_value());
    EXPECT_EQ(log.members[1].stored_crc.size(), 8u);
    EXPECT_EQ(log.members[3].depth, 2u);
    ASSERT_TRUE(log.members[3].sums.has_value());
    EXPECT_EQ(HexText(log.members[3].sums->sha256), kHelloSha256);
    ASSERT_EQ(DamagedFiles().size(), 1u);
    EXPECT_EQ(DamagedFiles()[0].dos_path, "C:\\SUB\\PKG.ZIP>B.TXT");
  }

  // --no-members: the files alone.
  log = {};
  MachineConfig config;
  config.start_directory = tree.Root();
  config.hash_contents = true;
  config.read_members = false;
  testing_support::FreshMachine(config);
  AddRecordSink(&log);
  ASSERT_EQ(ChangeDirectory("C:\\SUB"), kDosOk);
  RecordDiskBegun("FILES");
  Walk();
  RecordDiskEnded(0);
  EXPECT_TRUE(log.members.empty());
  EXPECT_TRUE(log.Entry("PKG.ZIP").sums.has_value());
}

// A member's sums are those its sinks want: CRC32, MD5 and SHA-1 (a ZIP's
// CRC32 the one its check took, an LZH's summed), SHA-256 alone when none
// wants the others.
TEST_F(RecordKeeperTest, AMembersSumsAreThoseItsSinksWant) {
  using testing_support::RunArchiver;
  testing_support::WriteHostFile(tree.Path("in/A.TXT"), "hello");
  RunArchiver(tree, "in", {"zip", "-q", "-9", "../SUB/PKG.ZIP", "A.TXT"});
  RunArchiver(tree, "in", {"lha", "-aq", "../SUB/PKG.LZH", "A.TXT"});
  std::filesystem::remove_all(tree.Path("in"));
  struct Case {
    bool sha256;
    bool member_sums;
  };
  for (const Case& want : {Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::to_string(want.sha256) + " " + std::to_string(want.member_sums));
    log = {};
    log.wants_sha256 = want.sha256;
    log.wants_member_sums = want.member_sums;
    Start(/*hash=*/true);
    ASSERT_EQ(ChangeDirectory("C:\\SUB"), kDosOk);
    RecordDiskBegun("SUMS");
    Walk();
    RecordDiskEnded(0);
    ASSERT_EQ(log.members.size(), 2u);
    for (const MemberRecord& member : log.members) {
      SCOPED_TRACE(member.format);
      ASSERT_TRUE(member.sums.has_value());
      EXPECT_EQ(member.sums->bytes, 5u);
      EXPECT_EQ(member.sums->has_crc32_md5_sha1, want.member_sums);
      EXPECT_EQ(member.sums->has_sha256, want.sha256);
      if (want.member_sums) {
        EXPECT_EQ(Crc32Text(member.sums->crc32), "3610a686");
        EXPECT_EQ(HexText(member.sums->md5), "5d41402abc4b2a76b9719d911017c592");
        EXPECT_EQ(HexText(member.sums->sha1), "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d");
      }
      if (want.sha256) {
        EXPECT_EQ(HexText(member.sums->sha256), kHelloSha256);
      }
    }
    // The archives' own entries keep every sum.
    EXPECT_TRUE(log.Entry("PKG.ZIP").sums->has_crc32_md5_sha1);
  }
}

}  // namespace
