// A box's images read ahead on the pool: recorded as one thread records
// them, and an image changed after its read ahead recorded as it is then.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/pool/sum_pool.h"
#include "platform/record/record_keeper.h"
#include "tests/support/disk_images.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"

namespace platform {
namespace {

using testing_support::ImageContent;

// Each disk's image sum and label, and each entry with its state and sums.
class Lines : public RecordSink {
 public:
  bool WantsContentSha256() const override { return true; }
  void DiskBegun(const DiskRecord& disk) override {
    lines.push_back(std::string("disk ").append(disk.identity.label).append(" ").append(
        disk.image_sha256));
  }
  void EntryRecorded(const EntryRecord& entry) override {
    std::string line = entry.directory;
    for (const std::string& part :
         {entry.entry.Name.Str(), std::to_string(static_cast<int>(entry.state)), entry.reason}) {
      line.append(" ").append(part);
    }
    if (entry.sums)
      line.append(" ").append(HexText(entry.sums->sha1)).append(" ").append(
          HexText(entry.sums->sha256));
    lines.push_back(line);
  }
  std::vector<std::string> lines;
};

ImageContent Disk(int number) {
  ImageContent content;
  content.label = std::string("DISK") + std::to_string(number);
  content.directories = {"SUB"};
  content.files = {{"A.TXT", std::string(3000u * static_cast<unsigned>(number), 'a'), 0, ""},
                   {"SUB/B.TXT", std::string("b") + std::to_string(number), 0, ""},
                   {"SAME.TXT", "the same on every disk", 0, ""}};
  return content;
}

// Catalogues every disk of the box on threads threads; between the first
// disk and the second, once the pool is idle, runs between.
std::vector<std::string> Record(const std::vector<std::string>& images, int threads,
                                const std::function<void()>& between = {}) {
  MachineConfig config;
  config.threads = threads;
  for (const std::string& image : images)
    config.drives.push_back({'A', image, true, 0, true});
  testing_support::FreshMachine(config);
  Lines lines;
  AddRecordSink(&lines);
  for (std::size_t disk = 0; disk < images.size(); ++disk) {
    if (disk > 0)
      SwapFloppies();
    EXPECT_EQ(ChangeDirectory("A:\\"), kDosOk);
    RecordDiskBegun("DISK");
    for (const char* path : {"A:\\", "A:\\SUB"}) {
      EXPECT_EQ(ChangeDirectory(path), kDosOk);
      SearchRec rec;
      rec.walk = true;
      for (int status = FindFirst("*.*", kAttrAnyFile, rec); status == kDosOk;
           status = FindNext(rec)) {
      }
    }
    RecordDiskEnded(0);
    if (disk == 0 && between) {
      SumPool::Shared().WaitUntilIdle();
      between();
    }
  }
  RecordRunEnded(true);
  return lines.lines;
}

TEST(BoxAhead, ABoxIsRecordedAsOneThreadRecordsItAndAChangedImageAsItIsThen) {
  testing_support::HostTree tree;
  std::vector<std::string> images;
  for (int i = 1; i <= 5; ++i)
    images.push_back(
        testing_support::MakeFloppy(tree, std::string("d") + std::to_string(i) + ".img", 720,
                                    Disk(i)));
  const std::vector<std::string> alone = Record(images, 1);
  ASSERT_EQ(alone.size(), 5u * 5u);
  EXPECT_EQ(Record(images, 2), alone);
  EXPECT_EQ(Record(images, 8), alone);

  // The third image made again, after it was read ahead: recorded anew.
  const std::string third = images[2];
  const auto remake = [&] {
    std::filesystem::remove(third);
    testing_support::MakeFloppy(tree, "d3.img", 720, Disk(9));
  };
  const std::vector<std::string> ahead = Record(images, 8, remake);
  EXPECT_EQ(Record(images, 1), ahead);
  EXPECT_NE(ahead, alone);
}

}  // namespace
}  // namespace platform
