/*
 * The box of --box on the command line: natural order, folders and files,
 * each file once, the options that go with it, and the bad command lines.
 */
#include "platform/host/box_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/command_line.h"
#include "tests/support/disk_images.h"
#include "tests/support/host_tree.h"

namespace {

using namespace platform;

TEST(NaturalOrder, NumbersByValueLettersWithoutCase) {
  const std::vector<std::string> sorted = {"Disk1",   "disk02",  "disk2", "DISK10",
                                           "disk10a", "disk100", "game",  "Game 2"};
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    for (std::size_t j = 0; j < sorted.size(); ++j)
      EXPECT_EQ(NaturalLess(sorted[i], sorted[j]), i < j) << sorted[i] << " < " << sorted[j];
  }
}

TEST(NaturalOrder, ImageFileNames) {
  for (const char* name : {"a.img", "A.IMA", "b.Dsk", "c.vfd", "d.flp", "hd.hdd", "x.y.img"})
    EXPECT_TRUE(IsImageFileName(name)) << name;
  for (const char* name : {"readme.txt", "img", "._a.img", ".img", "a.img.bak", "a.zip"})
    EXPECT_FALSE(IsImageFileName(name)) << name;
}

class BoxCommandLine : public testing::Test {
 protected:
  void SetUp() override {
    tree.File("box/disk10.img", 512);
    tree.File("box/disk2.img", 512);
    tree.File("box/notes.txt", 1);
    tree.File("box/._disk2.img", 1);
    tree.File("loose.ima", 512);
    tree.Dir("empty");
    tree.File("empty/readme.txt");
    tree.Fifo("fifo.img");
    tree.Symlink("box/disk2.img", "again.img");
  }
  CommandLine Parse(const std::vector<std::string>& args) {
    return ParseCommandLine(args, tree.Root());
  }
  std::vector<std::string> Given(const CommandLine& line) {
    std::vector<std::string> given;
    for (const BoxImage& image : line.config.box)
      given.push_back(image.given);
    return given;
  }
  testing_support::HostTree tree;
};

TEST_F(BoxCommandLine, FoldersAndFilesInNaturalOrderOnA) {
  const CommandLine line = Parse({"--box", "loose.ima", "box/", "--index", "--hash"});
  ASSERT_EQ(line.error, "");
  EXPECT_EQ(Given(line),
            (std::vector<std::string>{"box/disk2.img", "box/disk10.img", "loose.ima"}));
  EXPECT_EQ(line.config.box[0].path, tree.Path("box/disk2.img"));
  ASSERT_EQ(line.config.drives.size(), 3u);
  for (const DriveMapping& drive : line.config.drives) {
    EXPECT_EQ(drive.letter, 'A');
    EXPECT_TRUE(drive.image && drive.box);
  }
  EXPECT_EQ(line.config.drives[1].host_path, tree.Path("box/disk10.img"));
  EXPECT_TRUE(line.config.index);
  EXPECT_TRUE(line.config.hash_contents);
  EXPECT_TRUE(line.config.box_notes.empty());
  EXPECT_EQ(line.config.box_names, BoxNames::File);
  EXPECT_TRUE(line.config.arguments.empty());
}

TEST_F(BoxCommandLine, TheSameFileTwiceIsTakenOnceWithANote) {
  const CommandLine line = Parse({"--box=box", "again.img", "--box-names", "label"});
  ASSERT_EQ(line.error, "");
  // The link comes first in natural order, and stands for the file.
  EXPECT_EQ(Given(line), (std::vector<std::string>{"again.img", "box/disk10.img"}));
  EXPECT_EQ(line.config.box[0].path, tree.Path("box/disk2.img"));
  EXPECT_EQ(line.config.box_notes,
            std::vector<std::string>{"box/disk2.img: the same file as again.img, catalogued once"});
  EXPECT_EQ(line.config.box_names, BoxNames::Label);
}

TEST_F(BoxCommandLine, BadBoxesAreRefusedBeforeTheScreenIsTaken) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--box", "missing.img"},
       "vorn: --box: 'missing.img' is not an existing disk image file or folder"},
      {{"--box", "empty"},
       "vorn: --box: folder 'empty' holds no disk image file (1 file passed over, such as "
       "empty/readme.txt: an empty file)"},
      {{"--box", "fifo.img"}, "vorn: --box: 'fifo.img' is not a regular file or folder"},
      {{"--box", "box", "--", "C:\\"},
       "vorn: --box takes no PATH (extra argument \"C:\\\"): each disk is catalogued from A:\\"},
      {{"--drive", "A=box", "--box", "loose.ima"},
       "vorn: --box puts its images in drive A:, so --drive A= cannot be given with it"},
      {{"--box", "box", "--label", "A=NAME"},
       "vorn: --label A: drive A: is a disk image, which has its own volume label"},
      {{"--box-names", "label"}, "vorn: --box-names needs --box"},
      {{"--box", "box", "--box-names", "size"},
       "vorn: invalid value 'size' for --box-names (file or label)"},
      {{"--box"}, "vorn: option --box needs a value"},
      {{"--index=yes"}, "vorn: option --index takes no value"},
      {{"--box", "box", "--printer", "box/disk2.img"},
       "vorn: cannot print to " + tree.Path("box/disk2.img") + ": it is the disk image of A:"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Parse(c.args).error, c.error) << c.args.front() << " " << c.args.back();
}

// An archive's images are disks of the box in its place, in natural order
// of their names inside; a folder takes archives by their bytes, leaving
// out one that holds no image; one that cannot be read, or one given that
// holds none, stays to be reported as the box's bad disk.
TEST_F(BoxCommandLine, ArchivesGiveTheirImagesInTheirPlace) {
  testing_support::ImageContent content;
  const std::string disk = testing_support::MakeFloppy(tree, "disk.img", 720, content);
  for (const char* name : {"disk10.img", "disk2.ima"})
    std::filesystem::copy_file(disk, tree.Path(name));
  // Dot files and folders stay out, whatever they hold.
  std::filesystem::copy_file(disk, tree.Path("box/.copy.dat"));
  tree.Dir("box/.hidden");
  std::filesystem::copy_file(disk, tree.Path("box/.hidden/disk.img"));
  testing_support::RunImageTool({"zip", "-q", "-j", tree.Path("box/set.zip"),
                                 tree.Path("disk10.img"), tree.Path("disk2.ima"),
                                 tree.Path("box/notes.txt")});
  testing_support::RunImageTool({"7z", "a", "-bd", "-bso0", tree.Path("box/pair.bin"),
                                 tree.Path("disk10.img"), tree.Path("disk2.ima")});
  testing_support::RunImageTool(
      {"zip", "-q", "-j", tree.Path("box/docs.zip"), tree.Path("box/notes.txt")});
  testing_support::RunImageTool(
      {"zip", "-q", "-j", tree.Path("empty/docs.zip"), tree.Path("box/notes.txt")});
  testing_support::WriteFileBytes(tree.Path("box/broken.zip"), {'P', 'K', 3, 4, 'x', 'y'});

  const CommandLine line = Parse({"--box", "box", "empty/docs.zip"});
  ASSERT_EQ(line.error, "");
  std::vector<std::string> names;
  for (const BoxImage& image : line.config.box)
    names.push_back(BoxImageName(image));
  EXPECT_EQ(names, (std::vector<std::string>{"box/broken.zip", "box/disk2.img", "box/disk10.img",
                                             "box/pair.bin:disk2.ima", "box/pair.bin:disk10.img",
                                             "box/set.zip:disk2.ima", "box/set.zip:disk10.img",
                                             "empty/docs.zip"}));
  EXPECT_EQ(line.config.box[5].path, tree.Path("box/set.zip"));
  EXPECT_EQ(line.config.drives[5].host_path, tree.Path("box/set.zip"));
  EXPECT_EQ(line.config.drives[5].member, "disk2.ima");
  EXPECT_TRUE(line.config.drives[0].member.empty());
  EXPECT_TRUE(line.config.box_notes.empty());
  std::vector<std::string> passed;
  for (const PassedOverFile& file : line.config.box_passed_over)
    passed.push_back(file.given + ": " + file.why);
  EXPECT_EQ(passed, (std::vector<std::string>{"box/docs.zip: a zip archive with no disk image inside",
                                              "box/notes.txt: not a disk image"}));

  // A folder of archives without an image holds no disk image.
  EXPECT_NE(Parse({"--box", "empty"}).error.find("holds no disk image"), std::string::npos);
}

// Root reads every folder, so the parse runs in a child that has given up root's rights.
TEST_F(BoxCommandLine, AFolderThatCannotBeReadIsNamed) {
  tree.Dir("locked");
  tree.Chmod("locked", 0);
  tree.Chmod("", 0755);
  const auto parse_without_root = [&] {
    testing_support::GiveUpRoot();
    const std::string error = Parse({"--box", "locked"}).error;
    std::fprintf(stderr, "%s\n", error.c_str());
    std::_Exit(error == "vorn: --box: cannot read folder 'locked': Permission denied" ? 0 : 1);
  };
  EXPECT_EXIT(parse_without_root(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
