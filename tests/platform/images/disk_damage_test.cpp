/*
 * Damage at the level of a whole disk: an image that is catalogued as far
 * as it reads and tells what is wrong with it, whatever holds it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/images/archive_images.h"
#include "platform/images/fat_image.h"
#include "platform/images/image_files.h"
#include "tests/support/disk_images.h"
#include "tests/support/host_tree.h"

namespace {

using namespace platform;
using testing_support::HostTree;

struct Damaged {
  const char* name;
  std::string damage;
};

TEST(DiskDamage, ImagesReadAsFarAsTheyGoSayWhatIsWrong) {
  HostTree tree;
  testing_support::ImageContent content;
  content.files = {{"A.TXT", std::string(3000, 'a'), 0, ""}};
  const std::string floppy = testing_support::MakeFloppy(tree, "whole.img", 1440, content);
  std::vector<std::uint8_t> bytes = testing_support::ReadFileBytes(floppy);

  bytes.resize(491520);
  testing_support::WriteFileBytes(tree.Path("short.img"), bytes);
  std::filesystem::copy_file(floppy, tree.Path("fats.img"));
  // FAT 1 starts at sector 1; its copy, 9 sectors on, keeps the first word.
  testing_support::PatchFileBytes(tree.Path("fats.img"), 512 + 30, {0x12, 0x34});
  // A 2.88 MB floppy in a zip as it is, with one byte more and with many more.
  for (const auto& [stem, extra] : {std::pair{"exact", 0}, {"big", 1}, {"bigger", 40000}}) {
    const std::string image =
        testing_support::MakeFloppy(tree, stem + std::string(".img"), 2880, content);
    std::filesystem::resize_file(image, 2880 * 1024 + extra);
    testing_support::RunImageTool(
        {"zip", "-q", "-j", tree.Path(stem + std::string(".zip")), image});
  }

  const Damaged cases[] = {
      {"whole.img", ""},
      {"short.img", "the image ends after 491520 of the 1474560 bytes its boot sector claims"},
      {"fats.img", "its FAT copies differ from cluster 20 on; FAT 1 is read"},
      {"exact.zip", ""},
      {"big.zip", "2949121 bytes, 1 more than a 2.88 MB floppy holds; read from its first 2.88 MB"},
      {"bigger.zip",
       "2989120 bytes, 40000 more than a 2.88 MB floppy holds; read from its first 2.88 MB"},
  };
  for (const Damaged& c : cases) {
    const std::string path = tree.Path(c.name);
    const std::string name = c.name;
    const ImageOpening opening =
        name.ends_with(".zip") ? OpenArchiveImage(path, name.substr(0, name.size() - 4) + ".img", 0)
                               : OpenImageFile(path, 0);
    ASSERT_NE(opening.drive, nullptr) << c.name << ": " << opening.reason;
    EXPECT_EQ(opening.drive->Identity().damage, c.damage) << c.name;
  }
}

}  // namespace
