/*
 * A disk image as a drive, over a FatImage of the test's own making: entries
 * as stored and in the disk's order, the label the disk carries, change of
 * directory by cluster, and the hostile cases (names with separators,
 * directories that lead back to the root or an ancestor, damage).
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_state.h"
#include "platform/images/image_drive.h"
#include "platform/machine/machine.h"
#include "tests/support/dos_search.h"
#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using testing_support::Found;
using testing_support::Names;
using testing_support::Search;

// Directories by first cluster (0 the root); damaged ones end after their entries.
class FakeImage : public FatImage {
 public:
  int FatBits() const override { return 12; }
  std::uint32_t ClusterCount() const override { return 1000; }
  std::uint32_t RootCluster() const override { return 0; }
  std::string Label() const override { return label; }
  bool ReadDirectory(std::uint32_t first_cluster,
                     std::vector<FatDirEntry>& entries) const override {
    const auto found = directories.find(first_cluster);
    if (found == directories.end())
      return false;
    entries = found->second;
    return damaged.count(first_cluster) == 0;
  }

  std::string label;
  std::map<std::uint32_t, std::vector<FatDirEntry>> directories;
  std::map<std::uint32_t, bool> damaged;
};

FatDirEntry Entry(const char (&name)[12], std::uint8_t attr, std::uint32_t cluster = 0,
                  std::uint32_t size = 0, std::uint16_t date = 0x1667,
                  std::uint16_t time = 0x4800) {
  FatDirEntry entry;
  std::copy(name, name + 11, entry.name.begin());
  entry.attr = attr;
  entry.first_cluster = cluster;
  entry.size = size;
  entry.date = date;
  entry.time = time;
  return entry;
}

class ImageDriveTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::FreshMachine({});
    auto image = std::make_unique<FakeImage>();
    disk = image.get();
    disk->label = "FLOPPY 1";
    disk->directories[0] = {
        Entry("ZETA    TXT", kAttrArchive, 9, 1234, 0x1667, 0x4845),
        Entry("FLOPPY 1   ", kAttrVolumeId | kAttrArchive),
        Entry("SUB        ", kAttrDirectory, 5),
        Entry("ALPHA   COM", kAttrReadOnly | kAttrHidden | kAttrSystem, 7, 99),
        Entry("lower   txt", kAttrArchive, 8, 1),
    };
    disk->directories[5] = {
        Entry(".          ", kAttrDirectory, 5, 0, 0x1001, 0x0002),
        Entry("..         ", kAttrDirectory, 0, 0, 0x1002, 0x0003),
        Entry("DEEP       ", kAttrDirectory, 6),
    };
    disk->directories[6] = {
        Entry(".          ", kAttrDirectory, 6),
        Entry("..         ", kAttrDirectory, 5),
    };
    InsertDriveVolume('A', std::make_unique<ImageDrive>(std::move(image), "/disks/one.img"));
    ASSERT_EQ(ChangeDirectory("A:"), kDosOk);
  }
  FakeImage* disk = nullptr;
};

TEST_F(ImageDriveTest, EntriesAsStoredInTheDisksOrderWithTheLabelFirst) {
  EXPECT_EQ(Search("*.*", kAttrAnyFile),
            (std::vector<Found>{
                {"FLOPPY 1", kAttrVolumeId, 0x16674800, 0},
                {"ZETA.TXT", kAttrArchive, 0x16674845, 1234},
                {"SUB", kAttrDirectory, 0x16674800, 0},
                {"ALPHA.COM", kAttrReadOnly | kAttrHidden | kAttrSystem, 0x16674800, 99},
                {"lower.txt", kAttrArchive, 0x16674800, 1},
            }));
  // The label search of the walk, and the mask rules of DOS.
  EXPECT_EQ(Names("\\*.*", kAttrVolumeId), (std::vector<std::string>{"FLOPPY 1"}));
  EXPECT_EQ(Names("*.*", 0), (std::vector<std::string>{"ZETA.TXT", "lower.txt"}));
  EXPECT_EQ(Names("*.COM"), (std::vector<std::string>{"ALPHA.COM"}));
}

TEST_F(ImageDriveTest, DotEntriesAsStoredAndChangeOfDirectoryByCluster) {
  ASSERT_EQ(ChangeDirectory("sub"), kDosOk);
  EXPECT_EQ(GetCurrentDirectory(), "A:\\SUB");
  EXPECT_EQ(Search("*.*", kAttrAnyFile), (std::vector<Found>{
                                             {".", kAttrDirectory, 0x10010002, 0},
                                             {"..", kAttrDirectory, 0x10020003, 0},
                                             {"DEEP", kAttrDirectory, 0x16674800, 0},
                                         }));
  ASSERT_EQ(ChangeDirectory("DEEP\\..\\DEEP"), kDosOk);
  EXPECT_EQ(GetCurrentDirectory(), "A:\\SUB\\DEEP");
  EXPECT_EQ(Names("*.*"), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(ChangeDirectory("\\ZETA.TXT"), kDosPathNotFound);
  EXPECT_EQ(ChangeDirectory("\\NONE"), kDosPathNotFound);
  EXPECT_EQ(GetCurrentDirectory(), "A:\\SUB\\DEEP");
}

TEST_F(ImageDriveTest, NamesThatCannotBeDosNamesReachOnlyTheirOwnDirectory) {
  // A name with separators would name SUB\DEEP if it were delivered as stored.
  disk->directories[0].push_back(Entry("SUB\\DEEP   ", kAttrDirectory, 20));
  disk->directories[0].push_back(Entry("A/B*?   \x01  ", kAttrArchive, 21));
  disk->directories[0].push_back(Entry("        TXT", kAttrArchive, 22));
  disk->directories[20] = {Entry("INSIDE     ", kAttrArchive, 23)};
  const std::vector<std::string> names = Names("*.*");
  EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
            (std::vector<std::string>{"SUB_DEEP", "A_B__._", "_.TXT"}));
  ASSERT_EQ(ChangeDirectory("\\SUB_DEEP"), kDosOk);
  EXPECT_EQ(Names("*.*"), (std::vector<std::string>{"INSIDE"}));
}

TEST_F(ImageDriveTest, DirectoriesLeadingBackToTheRootOrAnAncestorAreNotEntered) {
  disk->directories[6].push_back(Entry("TOROOT     ", kAttrDirectory, 0));
  disk->directories[6].push_back(Entry("TOSUB      ", kAttrDirectory, 5));
  disk->directories[6].push_back(Entry("TOSELF     ", kAttrDirectory, 6));
  ASSERT_EQ(ChangeDirectory("\\SUB\\DEEP"), kDosOk);
  for (const char* name : {"TOROOT", "TOSUB", "TOSELF"})
    EXPECT_EQ(ChangeDirectory(name), kDosListedBefore) << name;
  EXPECT_EQ(GetCurrentDirectory(), "A:\\SUB\\DEEP");
}

// A directory whose read broke off gives the entries before the damage, as
// DOS does, and then the error instead of the end; one with none fails at once.
TEST_F(ImageDriveTest, DamagedDirectoryGivesWhatWasReadThenFails) {
  disk->directories[5].push_back(Entry("AFTER      ", kAttrArchive, 30));
  disk->damaged[5] = true;
  ASSERT_EQ(ChangeDirectory("\\SUB"), kDosOk);
  int end = kDosOk;
  const std::vector<Found> found = Search("*.*", kAttrAnyFile, &end);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[3].name, "AFTER");
  EXPECT_EQ(end, kDosGeneralFailure);
  disk->directories[6].clear();
  disk->damaged[6] = true;
  EXPECT_TRUE(Search("DEEP\\*.*", kAttrAnyFile, &end).empty());
  EXPECT_EQ(end, kDosGeneralFailure);
  // What lies before the damage can still be reached.
  EXPECT_EQ(ChangeDirectory("DEEP"), kDosOk);
  EXPECT_EQ(Names("\\*.*").size(), 5u);
}

}  // namespace
