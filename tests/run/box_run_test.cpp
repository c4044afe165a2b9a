/*
 * The run of a box on the virtual PC: the options screen once with its
 * presets, every disk under its own name with no question between them, a
 * bad image that heads its place all the same, and the closing message.
 * Images come from mtools; LPT1 prints into memory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "listing/back_matter.h"
#include "platform/dos/dos_state.h"
#include "platform/host/box_list.h"
#include "platform/host/command_line.h"
#include "platform/images/fat_image.h"
#include "platform/images/image_drive.h"
#include "platform/images/sector_source.h"
#include "platform/pc/clock.h"
#include "platform/printer/printer_destinations.h"
#include "run/run_loop.h"
#include "tests/support/disk_images.h"
#include "tests/support/host_tree.h"
#include "tests/support/key_feed.h"
#include "tests/support/program_ending.h"
#include "tests/support/test_machine.h"
#include "tests/support/text_count.h"

namespace run {
namespace {

using testing_support::Count;
using testing_support::ImageContent;
using testing_support::Utc;

class BoxRun : public ::testing::Test {
 protected:
  testing_support::ScopedTimeZone utc_{"UTC"};

  void SetUp() override {
    tree.Dir("box");
    ImageContent first;
    first.label = "FIRST";
    first.files = {{"A.TXT", "same", Utc(1991, 3, 7, 9, 5), ""}};
    testing_support::MakeFloppy(tree, "box/disk1.img", 720, first);
    ImageContent second;
    second.files = {{"B.TXT", "same", Utc(1991, 3, 7, 9, 5), ""}};
    testing_support::MakeFloppy(tree, "box/disk2.img", 720, second);
  }

  // Runs vorn --box with the arguments and keys; the printout and how it ended.
  // before_run, when given, runs on the fresh machine before the program.
  platform::ProgramEnd Run(const std::vector<std::string>& box, const std::string& keys,
                           const std::function<void()>& before_run = {}) {
    std::vector<std::string> args = {"--box"};
    args.insert(args.end(), box.begin(), box.end());
    const platform::CommandLine line = platform::ParseCommandLine(args, tree.Root());
    EXPECT_EQ(line.error, "");
    testing_support::FreshMachine(line.config);
    if (before_run)
      before_run();
    platform::pc_state.clock = std::make_unique<platform::FixedClock>(Utc(1991, 3, 7, 9, 5));
    printer = &platform::UseMemoryPrinter();
    feed = &testing_support::FeedKeys(keys);
    return testing_support::EndOf(RunProgram);
  }

  testing_support::HostTree tree;
  platform::MemoryDestination* printer = nullptr;
  testing_support::KeyFeed* feed = nullptr;
};

TEST_F(BoxRun, TheOptionsScreenComesOnceWithTheBoxPresets) {
  // Intro, End, then "n" at the one question at the end.
  const platform::ProgramEnd end = Run({"box"}, " {End}n");
  EXPECT_EQ(end.exit_code, 0) << end.message;
  // The intro, the options screen, the run-again box: nothing in between.
  ASSERT_EQ(feed->Pictures().size(), 3u);
  const auto& options_screen = feed->Pictures()[1];
  EXPECT_EQ(options_screen.Text(6, 29, 31), "Yes");    // Floppy
  EXPECT_EQ(options_screen.Text(7, 29, 33), "disk1");  // Floppy Name
  EXPECT_EQ(options_screen.Text(14, 29, 31), "No ");   // Prompts During Print
  EXPECT_NE(feed->Pictures()[2].Text(7).find("Run VORN Again?"), std::string::npos);

  const std::string& bytes = printer->bytes;
  EXPECT_EQ(Count(bytes, "> disk1\r\n"), 1u);
  EXPECT_EQ(Count(bytes, "> disk2\r\n"), 1u);
  EXPECT_EQ(Count(bytes, "Total Number of Files"), 2u);
  EXPECT_LT(bytes.find("A       .TXT"), bytes.find("> disk2"));
  EXPECT_GT(bytes.find("B       .TXT"), bytes.find("> disk2"));
  // The back matter after the last totals, each section from a page of its own.
  EXPECT_GT(bytes.find("> Disks\r\n"), bytes.rfind("Total Number of Directories"));
  EXPECT_NE(bytes.find("Page  4\r\n"), std::string::npos);
  ASSERT_EQ(listing::BackMatter.disks.size(), 2u);
  EXPECT_EQ(listing::BackMatter.disks[0].identity.label, "FIRST");
  EXPECT_EQ(listing::BackMatter.summed.size(), 2u);  // both files' contents, on images
}

TEST_F(BoxRun, ABadImageFirstInTheBoxKeepsItsHeadingAndIsReported) {
  std::ofstream(tree.Path("box/aaa.img")) << "no FAT here";
  const platform::ProgramEnd end = Run({"box"}, " {End}n");
  EXPECT_EQ(end.exit_code, 1);
  EXPECT_EQ(end.message,
            "vorn: 1 disk could not be catalogued:\n"
            "vorn:   " +
                tree.Path("box/aaa.img") + ": not a FAT disk image (shorter than a boot sector)");
  const std::string& bytes = printer->bytes;
  // The page header with its name comes before its totals, and the next disk follows.
  const std::size_t heading = bytes.find("> aaa\r\n");
  ASSERT_NE(heading, std::string::npos);
  EXPECT_LT(bytes.find(" VORN 5.0 By QAX/JOV 03/07/91  09:05 Page  1"), heading);
  EXPECT_LT(heading, bytes.find("Total Number of Files        =       0"));
  // Its listing says why it is empty, on the line under its page header.
  EXPECT_NE(
      bytes.find("A:\\\r\nNot catalogued: not a FAT disk image (shorter than a boot sector)\r\n"
                 "\r\n\x0F\x1B"
                 "0=====",
                 heading),
      std::string::npos);
  EXPECT_NE(bytes.find("> disk1\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("NOT CATALOGUED: not a FAT disk image"), std::string::npos);
}

// The first disk opens but its root directory lies on sectors that cannot
// be read (as on a sector image whose root track is gone): the options
// screen takes A:\ all the same, and the disk is one that could not be
// catalogued; the box goes on.
TEST_F(BoxRun, AFirstDiskWhoseRootCannotBeReadIsNotCataloguedAndTheBoxGoesOn) {
  ImageContent third;
  third.files = {{"C.TXT", "same", Utc(1991, 3, 7, 9, 5), ""}};
  testing_support::MakeFloppy(tree, "box/disk3.img", 720, third);
  const std::string first = tree.Path("box/disk1.img");
  std::ifstream in(first, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // A 720 KB floppy: the boot sector, two FATs of 3 sectors, then 7 root sectors.
  std::vector<platform::SectorState> states(bytes.size() / 512, platform::SectorState::Good);
  for (std::size_t sector = 7; sector < 14; ++sector)
    states[sector] = platform::SectorState::Missing;
  const auto damage_root = [&] {
    std::string reason;
    auto image = platform::FatImage::Open(
        platform::MakeMemorySource(bytes, states, 512, "ImageDisk"), 0, reason);
    ASSERT_TRUE(image) << reason;
    platform::InsertDriveVolume('A', std::make_unique<platform::ImageDrive>(std::move(image), first));
  };

  const platform::ProgramEnd end = Run({"box"}, " {End}n", damage_root);
  EXPECT_EQ(end.exit_code, 1) << end.message;
  EXPECT_EQ(end.message,
            "vorn: 1 disk could not be catalogued:\n"
            "vorn:   " + first + ": its root directory cannot be read");
  // No Invalid Path box: the intro, the options screen, the run-again box.
  EXPECT_EQ(feed->Pictures().size(), 3u);
  ASSERT_EQ(listing::BackMatter.disks.size(), 3u);
  EXPECT_EQ(listing::BackMatter.disks[0].problem, "its root directory cannot be read");
  const std::string& printed = printer->bytes;
  EXPECT_NE(printed.find("> disk1\r\n"), std::string::npos);
  EXPECT_NE(printed.find("B       .TXT"), std::string::npos);
  EXPECT_NE(printed.find("C       .TXT"), std::string::npos);
  EXPECT_NE(printed.find("NOT CATALOGUED: its root directory cannot be read"), std::string::npos);
}

// Every disk is walked from the start directory, whichever directory the
// disk before it ended in.
TEST_F(BoxRun, EachDiskStartsFromTheStartDirectory) {
  ImageContent deep;
  deep.directories = {"SUB", "SUB/DEEPER"};
  deep.files = {{"SUB/DEEPER/IN.TXT", "in", Utc(1991, 3, 7, 9, 5), ""}};
  testing_support::MakeFloppy(tree, "box/disk0.img", 720, deep);
  const platform::ProgramEnd end = Run({"box"}, " {End}n");
  EXPECT_EQ(end.exit_code, 0) << end.message;
  const std::string& bytes = printer->bytes;
  EXPECT_EQ(Count(bytes, "a:\\sub\\deeper\r\n"), 1u);
  EXPECT_NE(bytes.find("> disk1\r\n\x0F\x1B" "0\r\na:\\\r\nA       .TXT"), std::string::npos);
  EXPECT_NE(bytes.find("> disk2\r\n\x0F\x1B" "0\r\na:\\\r\nB       .TXT"), std::string::npos);
}

TEST_F(BoxRun, NamesFromLabelsFallBackToTheFileName) {
  Run({"box", "--box-names", "label"}, " {End}n");
  EXPECT_NE(printer->bytes.find("> FIRST\r\n"), std::string::npos);
  EXPECT_NE(printer->bytes.find("> disk2\r\n"), std::string::npos);
}

TEST_F(BoxRun, IndexWithoutABoxMakesEachRunADiskAndHashReadsHostFiles) {
  tree.File("host/ONE.TXT", 3);
  tree.File("host/SUB/TWO.TXT", 3);
  const platform::CommandLine line = platform::ParseCommandLine(
      {"--index", "--hash", "--drive", "C=" + tree.Path("host")}, tree.Root());
  ASSERT_EQ(line.error, "");
  testing_support::FreshMachine(line.config);
  platform::pc_state.clock = std::make_unique<platform::FixedClock>(Utc(1991, 3, 7, 9, 5));
  printer = &platform::UseMemoryPrinter();
  // Prompts During Print No, End; run again (page numbers go on), End; no.
  testing_support::FeedKeys(" {Down}{Down}{Down}{Down}{Right}{End}yn{End}n");
  const platform::ProgramEnd end = testing_support::EndOf(RunProgram);
  EXPECT_EQ(end.exit_code, 0) << end.message;
  ASSERT_EQ(listing::BackMatter.disks.size(), 2u);
  EXPECT_EQ(listing::BackMatter.disks[1].name, "C:");
  const std::string& bytes = printer->bytes;
  EXPECT_GT(bytes.find("> Index\r\n"), bytes.rfind("Total Number of Directories"));
  // The two files are the same three zero bytes, on each of the two disks.
  EXPECT_NE(bytes.find("1 file in 4 places; the extra copies take 9 bytes."), std::string::npos);
}

TEST_F(BoxRun, EscOnTheOptionsScreenCataloguesNothing) {
  const platform::ProgramEnd end = Run({"box"}, " {Esc}");
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_TRUE(printer->bytes.empty());
  EXPECT_TRUE(listing::BackMatter.disks.empty());
}

}  // namespace
}  // namespace run
