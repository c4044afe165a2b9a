/*
 * Disk images made by mtools and dosfstools as drives, through the DOS
 * services: names, attributes, times, sizes and labels as the tools stored
 * them, long names beside short names, deleted entries, a FAT32 root of
 * several clusters, MBR partitions, and a stack of floppies on A:.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "tests/support/disk_images.h"
#include "tests/support/dos_search.h"
#include "tests/support/dos_time.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using testing_support::Found;
using testing_support::HostTree;
using testing_support::ImageContent;
using testing_support::Names;
using testing_support::PackedTime;
using testing_support::Search;
using testing_support::Utc;

void Start(std::vector<DriveMapping> drives) {
  MachineConfig config;
  config.drives = std::move(drives);
  testing_support::FreshMachine(config);
}

TEST(ImageVolume, EntriesAsTheToolsStoredThem) {
  HostTree tree;
  ImageContent content;
  content.label = "MY DISK";
  content.directories = {"SUB"};
  content.files = {
      {"README.TXT", std::string(1234, 'r'), Utc(1999, 12, 31, 23, 59, 58), "+h +r"},
      {"GONE.TXT", "x", Utc(2001, 1, 1), ""},
      {"lower.txt", "1", Utc(2001, 2, 3, 4, 5, 6), ""},
      {"SUB/A long file name.text", "22", Utc(2020, 6, 1, 12), "-a +s"},
      {"SUB/SHORT.TXT", "", Utc(1980, 1, 1), ""},
  };
  content.deleted = {"GONE.TXT"};
  const std::string floppy = testing_support::MakeFloppy(tree, "disk.img", 1440, content);
  Start({{'A', floppy, true, 0}});

  ASSERT_EQ(ChangeDirectory("A:\\"), kDosOk);
  const std::vector<Found> root = Search("*.*");
  ASSERT_EQ(root.size(), 4u);
  EXPECT_EQ(root[0].name, "MY DISK");
  EXPECT_EQ(root[0].attr, kAttrVolumeId);
  EXPECT_EQ(root[1].name, "SUB");
  EXPECT_EQ(root[1].attr, kAttrDirectory);
  EXPECT_EQ(root[2], (Found{"README.TXT", kAttrArchive | kAttrHidden | kAttrReadOnly,
                            PackedTime(1999, 12, 31, 23, 59, 58), 1234}));
  // Stored in upper case with a lower-case flag, which DOS ignores.
  EXPECT_EQ(root[3], (Found{"LOWER.TXT", kAttrArchive, PackedTime(2001, 2, 3, 4, 5, 6), 1}));

  ASSERT_EQ(ChangeDirectory("sub"), kDosOk);
  EXPECT_EQ(GetCurrentDirectory(), "A:\\SUB");
  const std::vector<Found> sub = Search("*.*");
  ASSERT_EQ(sub.size(), 4u);
  EXPECT_EQ(sub[0].name, ".");
  EXPECT_EQ(sub[1].name, "..");
  EXPECT_EQ(sub[2], (Found{"ALONGF~1.TEX", kAttrSystem, PackedTime(2020, 6, 1, 12, 0, 0), 2}));
  EXPECT_EQ(sub[3], (Found{"SHORT.TXT", kAttrArchive, PackedTime(1980, 1, 1, 0, 0, 0), 0}));
  // A long name is not a name DOS knows.
  EXPECT_EQ(Names("A long file name.text").size(), 0u);
  EXPECT_EQ(Names("ALONGF~1.*"), (std::vector<std::string>{"ALONGF~1.TEX"}));
  EXPECT_EQ(Names("\\*.*", kAttrVolumeId), (std::vector<std::string>{"MY DISK"}));
  // Messages name the image file and the DOS path on it.
  EXPECT_EQ(HostPathForMessage("A:\\SUB\\NOT\\THERE"), floppy + ":\\SUB\\NOT\\THERE");
  EXPECT_EQ(HostPathForMessage("A:\\"), floppy + ":\\");
}

TEST(ImageVolume, Fat32RootOfSeveralClustersAndItsLabel) {
  HostTree tree;
  ImageContent content;
  content.label = "BIG";
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%02d.DAT", i);
    content.files.push_back({name, std::string(static_cast<std::size_t>(i + 1), 'x'), 0, ""});
  }
  Start({{'D', testing_support::MakeFatDisk(tree, "fat32.img", 32, 34, content), true, 0}});
  const std::vector<Found> root = Search("D:*.*");
  ASSERT_EQ(root.size(), 41u);
  EXPECT_EQ(root[0].name, "BIG");
  EXPECT_EQ(root[40].name, "FILE39.DAT");
  EXPECT_EQ(root[40].size, 40);
}

TEST(ImageVolume, MbrPartitionsTheFirstFatOneOrByNumber) {
  HostTree tree;
  const std::string disk = testing_support::MakePartitionedDisk(tree, "hd.img");
  Start({{'C', disk, true, 0}, {'E', disk, true, 3}});
  EXPECT_EQ(Names("C:\\*.*"), (std::vector<std::string>{"PARTTWO", "TWO.TXT"}));
  EXPECT_EQ(Names("E:\\*.*"), (std::vector<std::string>{"PARTTHREE", "DIR3"}));
  EXPECT_EQ(ChangeDirectory("E:\\DIR3"), kDosOk);
  EXPECT_EQ(GetCurrentDirectory(), "E:\\DIR3");
}

TEST(ImageVolume, AStackOfFloppiesGoesInOneAfterAnother) {
  HostTree tree;
  ImageContent one;
  one.label = "DISK ONE";
  one.directories = {"SUB"};
  ImageContent two;
  two.label = "DISK TWO";
  two.files = {{"ONLY.TWO", "", 0, ""}};
  const std::string first = testing_support::MakeFloppy(tree, "one.img", 720, one);
  const std::string second = testing_support::MakeFloppy(tree, "two.img", 1440, two);
  tree.Dir("c/HOST");
  MachineConfig config;
  config.start_directory = tree.Path("c");
  config.drives = {{'A', first, true, 0}, {'A', second, true, 0}};
  testing_support::FreshMachine(config);

  ASSERT_EQ(ChangeDirectory("A:\\SUB"), kDosOk);
  ASSERT_EQ(ChangeDirectory("C:\\HOST"), kDosOk);
  EXPECT_EQ(Names("A:\\*.*", kAttrVolumeId), (std::vector<std::string>{"DISK ONE"}));

  SwapFloppies();
  EXPECT_EQ(Names("A:*.*"), (std::vector<std::string>{"DISK TWO", "ONLY.TWO"}));
  ASSERT_EQ(ChangeDirectory("A:"), kDosOk);
  EXPECT_EQ(GetCurrentDirectory(), "A:\\");
  ASSERT_EQ(ChangeDirectory("C:"), kDosOk);
  EXPECT_EQ(GetCurrentDirectory(), "C:\\HOST");

  SwapFloppies();
  int end = kDosOk;
  EXPECT_TRUE(Search("A:*.*", kAttrAnyFile, &end).empty());
  EXPECT_EQ(end, kDosDriveNotReady);
  EXPECT_EQ(ChangeDirectory("A:\\"), kDosDriveNotReady);
  EXPECT_EQ(GetCurrentDirectory(), "C:\\HOST");
}

TEST(ImageVolume, ADriveMappedOnceStaysThroughTheSwaps) {
  HostTree tree;
  ImageContent only;
  only.label = "ONLY";
  Start({{'B', testing_support::MakeFloppy(tree, "b.img", 360, only), true, 0}});
  SwapFloppies();
  EXPECT_EQ(Names("B:\\*.*", kAttrVolumeId), (std::vector<std::string>{"ONLY"}));
}

}  // namespace
