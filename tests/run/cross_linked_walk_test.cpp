// The walk over a floppy whose directories are cross-linked at every level:
// each directory is listed once, the others that share it are noted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "listing/listing_state.h"
#include "options/options.h"
#include "platform/dos/dos.h"
#include "run/directory_walk.h"
#include "run/missed_directories.h"
#include "run/run_state.h"
#include "tests/support/disk_images.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"

namespace run {
namespace {

constexpr int kLevels = 12;
constexpr std::uint64_t kRoot = 0x2600;  // a 1.44 MB floppy's root, and data from sector 33

std::string Level(char side, int level) {
  return std::string(1, side) + std::to_string(level);
}

// Points the entry stored_name of the directory at offset (its 512 bytes)
// to cluster.
void PointEntry(const std::string& image, std::uint64_t offset, const std::string& name,
                std::uint32_t cluster) {
  std::string stored = name;
  stored.resize(11, ' ');
  const std::vector<std::uint8_t> bytes = testing_support::ReadFileBytes(image);
  for (std::uint64_t at = offset; at < offset + 512; at += 32) {
    if (std::equal(stored.begin(), stored.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
      testing_support::PatchFileBytes(
          image, at + 0x1A,
          {static_cast<std::uint8_t>(cluster), static_cast<std::uint8_t>(cluster >> 8)});
      return;
    }
  }
  FAIL() << name << " not found";
}

TEST(CrossLinkedWalk, EachDirectoryIsListedOnceWhateverSharesIt) {
  testing_support::HostTree tree;
  // P0 and Q0 in the root, P1 and Q1 in P0, and so on: each Q made to share its P.
  testing_support::ImageContent content;
  std::string parent;
  for (int level = 0; level < kLevels; ++level) {
    content.directories.push_back(parent + Level('P', level));
    content.directories.push_back(parent + Level('Q', level));
    parent += Level('P', level) + "/";
  }
  const std::string image = testing_support::MakeFloppy(tree, "x.img", 1440, content);
  std::uint64_t directory = kRoot;
  parent.clear();
  for (int level = 0; level < kLevels; ++level) {
    const std::uint32_t p = testing_support::ImageClusters(image, parent + Level('P', level))[0];
    PointEntry(image, directory, Level('Q', level), p);
    directory = (33 + p - 2) * 512;
    parent += Level('P', level) + "/";
  }

  platform::MachineConfig config;
  config.start_directory = tree.Root();
  config.drives = {{'A', image, true, 0}};
  testing_support::FreshMachine(config);
  options::SetDefaultOptions();
  options::Options.CurrentPath = "A:\\";
  ASSERT_EQ(platform::ChangeDirectory("A:\\"), platform::kDosOk);
  run::Run.DirCount = 0;
  listing::Listing.FileCount = 0;
  int visited = 0;
  WalkTree([&] { ++visited; });

  // The root and P0 to P11 listed; Q0 to Q11 entered and not listed again.
  // Walked blindly, the 2 ^ 13 - 1 paths would each be listed.
  EXPECT_EQ(visited, 1 + 2 * kLevels);
  EXPECT_EQ(run::Run.Missed.ListedBefore, static_cast<std::uint32_t>(kLevels));
  const std::string message = MissedDirectoriesMessage(run::Run.Missed);
  EXPECT_NE(message.find(image + ":\\P0\\P1\\P2\\P3\\P4\\P5\\P6\\P7\\P8\\Q9: not entered "
                                 "again: the same directory as one listed before (cross-linked "
                                 "or a loop)"),
            std::string::npos)
      << message;
}

}  // namespace
}  // namespace run
