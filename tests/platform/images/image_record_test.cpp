/*
 * What an image drive tells for a record of a run, on images made by mtools
 * and dosfstools: the volume's identity, long names and first clusters,
 * deleted entries, and file contents compared with what mcopy copies out,
 * also from chains patched broken and cross-linked.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/images/image_drive.h"
#include "platform/text/content_sums.h"
#include "tests/support/disk_images.h"
#include "tests/support/host_tree.h"

namespace {

using namespace platform;
using testing_support::HostTree;
using testing_support::ImageContent;
using testing_support::ImageFile;
using testing_support::Utc;

std::unique_ptr<Drive> OpenDrive(const std::string& path, int partition = 0) {
  std::string reason;
  std::unique_ptr<Drive> drive = OpenImageDrive(path, partition, reason);
  EXPECT_NE(drive, nullptr) << path << ": " << reason;
  return drive;
}

// The directory at a path of DOS names from the root ("" for the root).
DirectoryPtr OpenPath(Drive& drive, const std::vector<std::string>& steps) {
  DirectoryPtr dir = drive.OpenRoot();
  for (const std::string& step : steps) {
    const DirectoryNames* names = drive.Names(*dir, true);
    const std::size_t index = names->FindDosName(step);
    if (index == names->Count())
      return nullptr;
    dir = drive.OpenSubdirectory(*dir, *names, index);
    if (!dir)
      return nullptr;
  }
  return dir;
}

ImageContent Labelled(const std::string& label) {
  ImageContent content;
  content.label = label;
  return content;
}
ImageContent WithFiles(std::vector<ImageFile> files) {
  ImageContent content;
  content.files = std::move(files);
  return content;
}
ImageContent Deleted(std::vector<std::string> paths) {
  ImageContent content;
  content.deleted = std::move(paths);
  return content;
}

struct Contents {
  ContentResult result;
  std::vector<std::uint8_t> bytes;
};

Contents ReadAll(Drive& drive, const Directory& dir, std::string_view name) {
  Contents contents;
  contents.result = drive.ReadContents(dir, name, [&](const std::uint8_t* data, std::size_t size) {
    contents.bytes.insert(contents.bytes.end(), data, data + size);
  });
  return contents;
}

std::string Sha256Of(const std::vector<std::uint8_t>& bytes) {
  ContentSummer summer;
  summer.Add(bytes.data(), bytes.size());
  return HexText(summer.Finish().sha256);
}

std::string Pattern(std::size_t size, unsigned seed) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>((i * 131 + seed * 17 + i / 251) & 0xFF);
  return text;
}

struct FormatCase {
  const char* name;
  std::vector<std::string> make;  // mformat's geometry options, or "mkfs" bits and megabytes
  const char* format;
  const char* file_system;
};

class ImageIdentity : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImageIdentity, FormatFileSystemSizesAndBootFields) {
  HostTree tree;
  const FormatCase& param = GetParam();
  std::string path;
  ImageContent content;
  content.files = {{"A.TXT", std::string(3000, 'a'), 0, ""}};
  if (param.make[0] == "mkfs") {
    content.label = "DISK LABEL";
    path = testing_support::MakeFatDisk(tree, "d.img", std::stoi(param.make[1]),
                                        std::stoi(param.make[2]), content);
  } else {
    path = testing_support::MakeFloppy(tree, "d.img", std::stoi(param.make[0]), content);
  }
  const std::unique_ptr<Drive> drive = OpenDrive(path);
  ASSERT_NE(drive, nullptr);
  const VolumeIdentity identity = drive->Identity();
  EXPECT_EQ(identity.format, param.format);
  EXPECT_EQ(identity.file_system, param.file_system);
  EXPECT_EQ(identity.free_bytes, testing_support::ImageFreeBytes(path));
  EXPECT_GT(identity.total_bytes, identity.free_bytes);
  EXPECT_EQ(identity.image_file, path);
  EXPECT_EQ(identity.image_bytes, testing_support::ReadFileBytes(path).size());
  if (param.make[0] == "mkfs") {
    EXPECT_EQ(identity.oem_name, "mkfs.fat");
    EXPECT_EQ(identity.serial, 0x1234ABCDu);  // mkfs.fat --invariant
    EXPECT_EQ(identity.label, "DISK LABEL");
    EXPECT_EQ(identity.boot_label, "DISK LABEL");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageIdentity,
    ::testing::Values(FormatCase{"Floppy160", {"160"}, "160 KB", "FAT12"},
                      FormatCase{"Floppy180", {"180"}, "180 KB", "FAT12"},
                      FormatCase{"Floppy320", {"320"}, "320 KB", "FAT12"},
                      FormatCase{"Floppy360", {"360"}, "360 KB", "FAT12"},
                      FormatCase{"Floppy720", {"720"}, "720 KB", "FAT12"},
                      FormatCase{"Floppy1200", {"1200"}, "1.2 MB", "FAT12"},
                      FormatCase{"Floppy1440", {"1440"}, "1.44 MB", "FAT12"},
                      FormatCase{"Floppy2880", {"2880"}, "2.88 MB", "FAT12"},
                      FormatCase{"Fat12Disk", {"mkfs", "12", "1"}, "1024 KB", "FAT12"},
                      FormatCase{"Fat16Disk", {"mkfs", "16", "20"}, "hard disk, 20 MB", "FAT16"},
                      FormatCase{"Fat32Disk", {"mkfs", "32", "34"}, "hard disk, 34 MB", "FAT32"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageIdentity, FloppyFieldsAndTheLabelFromTheRootsEntryOnly) {
  HostTree tree;
  const std::string path = tree.Path("f.img");
  // mformat -N sets the serial; the label goes to the root's entry and the BPB.
  testing_support::MakeFloppy(tree, "f.img", 1440, Labelled("FLOPPY"));
  testing_support::PatchFileBytes(path, 0x27, {0x4D, 0x3C, 0x2B, 0x1A});
  VolumeIdentity identity = OpenDrive(path)->Identity();
  EXPECT_EQ(identity.label, "FLOPPY");
  EXPECT_EQ(identity.boot_label, "FLOPPY");
  EXPECT_EQ(identity.serial, 0x1A2B3C4Du);
  EXPECT_EQ(identity.oem_name.substr(0, 4), "MTOO");
  EXPECT_EQ(identity.total_bytes, 2847u * 512);  // the 1.44 MB layout's data area
  EXPECT_EQ(identity.free_bytes, identity.total_bytes);

  // The root's entry deleted: no label, though the boot sector keeps its copy.
  testing_support::PatchFileBytes(path, 0x2600, {0xE5});
  identity = OpenDrive(path)->Identity();
  EXPECT_EQ(identity.label, "");
  EXPECT_EQ(identity.boot_label, "FLOPPY");
  // Without the extended boot signature there is no serial and no boot label.
  testing_support::PatchFileBytes(path, 0x26, {0x00});
  identity = OpenDrive(path)->Identity();
  EXPECT_EQ(identity.serial, std::nullopt);
  EXPECT_EQ(identity.boot_label, "");
}

TEST(ImageIdentity, DmfFloppiesAndPartitions) {
  HostTree tree;
  for (const auto& [tracks, format] : {std::pair{80, "DMF 1.68 MB"}, {82, "DMF 1.72 MB"}}) {
    const std::string path = testing_support::MakeFloppyGeometry(
        tree, "dmf" + std::to_string(tracks) + ".img", tracks, 2, 21);
    EXPECT_EQ(OpenDrive(path)->Identity().format, format);
  }

  ImageContent first;
  first.label = "PARTONE";
  ImageContent second;
  second.label = "PARTTWO";
  const std::string disk = testing_support::MakeHardDisk(
      tree, "hd.img", 90000, {{0x06, 2048, 40960, 16, first}, {0x0C, 43008, 40960, 32, second}});
  const VolumeIdentity identity = OpenDrive(disk, 2)->Identity();
  EXPECT_EQ(identity.format, "hard disk, partition 2");
  EXPECT_EQ(identity.file_system, "FAT32");
  EXPECT_EQ(identity.label, "PARTTWO");
  EXPECT_EQ(identity.image_bytes, 90000u * 512);
  const VolumeIdentity first_identity = OpenDrive(disk)->Identity();
  EXPECT_EQ(first_identity.format, "hard disk, partition 1");
  EXPECT_EQ(first_identity.free_bytes, testing_support::ImageFreeBytes(disk, 2048u * 512));
}

// A floppy with long and short names, a subdirectory and deleted files.
class ImageRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageContent content;
    content.directories = {"SUB"};
    content.files = {
        {"README.TXT", "short", Utc(1999, 12, 31, 23, 59, 58), ""},
        {"Long file name.text", "long", Utc(2020, 6, 15, 12, 30, 0), ""},
        {"A name of three long-name entries.document", "three", 0, ""},
        {"SUB/Inside a directory.txt", "inside", 0, ""},
        {"Gone with its long name.txt", Pattern(700, 1), Utc(2010, 1, 2, 3, 4, 6), ""},
        {"GONE.TXT", "gone", Utc(2011, 5, 6, 7, 8, 10), "+h"},
        // Short names mtools stores in capitals with byte 0Ch telling the case.
        {"lower.txt", "l", 0, ""},
        {"up.TXT", "u", 0, ""},
        {"BASE.c", "b", 0, ""},
        {"noext", "n", 0, ""},
    };
    path = testing_support::MakeFloppy(tree, "r.img", 1440, content);
    gone_long_cluster = testing_support::ImageClusters(path, "Gone with its long name.txt")[0];
    gone_cluster = testing_support::ImageClusters(path, "GONE.TXT")[0];
    testing_support::AddToImage(path, Deleted({"Gone with its long name.txt", "GONE.TXT"}));
    drive = OpenDrive(path);
    root = drive->OpenRoot();
  }
  HostTree tree;
  std::string path;
  std::uint32_t gone_long_cluster = 0;
  std::uint32_t gone_cluster = 0;
  std::unique_ptr<Drive> drive;
  DirectoryPtr root;
};

TEST_F(ImageRecords, LongNamesAndFirstClusters) {
  struct Case {
    std::vector<std::string> dir;
    const char* dos_name;
    const char* long_name;
    const char* tool_path;
  };
  const Case cases[] = {
      {{}, "README.TXT", "", "README.TXT"},
      {{}, "LONGFI~1.TEX", "Long file name.text", "Long file name.text"},
      {{},
       "ANAMEO~1.DOC",
       "A name of three long-name entries.document",
       "A name of three long-name entries.document"},
      {{"SUB"}, "INSIDE~1.TXT", "Inside a directory.txt", "SUB/Inside a directory.txt"},
      {{}, "SUB", "", "SUB"},
      {{}, "LOWER.TXT", "lower.txt", "lower.txt"},
      {{}, "UP.TXT", "up.TXT", "up.TXT"},
      {{}, "BASE.C", "BASE.c", "BASE.c"},
      {{}, "NOEXT", "noext", "noext"},
  };
  for (const Case& c : cases) {
    const DirectoryPtr dir = OpenPath(*drive, c.dir);
    ASSERT_NE(dir, nullptr);
    const EntryDetails details = drive->Details(*dir, c.dos_name);
    EXPECT_EQ(details.long_name, c.long_name) << c.dos_name;
    EXPECT_EQ(details.first_cluster, testing_support::ImageClusters(path, c.tool_path)[0])
        << c.dos_name;
  }
  EXPECT_EQ(drive->Details(*root, "NONE.TXT").first_cluster, std::nullopt);
}

TEST_F(ImageRecords, ALongNameWhoseChecksumDoesNotFitIsNone) {
  // The root: SUB, README.TXT, then the two slots of "Long file name.text" and its entry.
  const std::uint64_t slot = 0x2600 + 2 * 32;
  ASSERT_EQ(testing_support::ReadFileBytes(path)[slot + 11], 0x0F);
  const std::uint8_t checksum = testing_support::ReadFileBytes(path)[slot + 13];
  testing_support::PatchFileBytes(path, slot + 13, {static_cast<std::uint8_t>(checksum + 1)});
  const std::unique_ptr<Drive> patched = OpenDrive(path);
  EXPECT_EQ(patched->Details(*patched->OpenRoot(), "LONGFI~1.TEX").long_name, "");
  EXPECT_EQ(patched->Details(*patched->OpenRoot(), "ANAMEO~1.DOC").long_name,
            "A name of three long-name entries.document");
}

TEST_F(ImageRecords, DeletedEntriesWithWhatSurvives) {
  std::vector<DeletedEntry> deleted;
  drive->DeletedEntries(*root, deleted);
  ASSERT_EQ(deleted.size(), 2u);
  EXPECT_EQ(deleted[0].entry.Name.View(), "?ONEWI~1.TXT");
  EXPECT_EQ(deleted[0].long_name, "Gone with its long name.txt");
  EXPECT_EQ(deleted[0].entry.Size, 700);
  EXPECT_EQ(deleted[0].entry.Attr, kAttrArchive);
  EXPECT_EQ(deleted[0].first_cluster, gone_long_cluster);
  EXPECT_EQ(deleted[0].entry.Time, (30u << 25 | 1u << 21 | 2u << 16) | (3u << 11 | 4u << 5 | 3u));
  EXPECT_EQ(deleted[1].entry.Name.View(), "?ONE.TXT");
  EXPECT_EQ(deleted[1].long_name, "");
  EXPECT_EQ(deleted[1].entry.Attr, kAttrArchive | kAttrHidden);
  EXPECT_EQ(deleted[1].first_cluster, gone_cluster);

  std::vector<DeletedEntry> none;
  drive->DeletedEntries(*OpenPath(*drive, {"SUB"}), none);
  EXPECT_TRUE(none.empty());
}

TEST_F(ImageRecords, DirectoriesAndMissingNamesHaveNoContents) {
  EXPECT_EQ(ReadAll(*drive, *root, "SUB").result.state, ContentState::NotRead);
  EXPECT_EQ(ReadAll(*drive, *root, "NONE.TXT").result.state, ContentState::NotRead);
  EXPECT_EQ(ReadAll(*drive, *root, "README.TXT").result.state, ContentState::Read);
}

// Files whose chains lie in one run, in several runs (a gap filled), of
// sizes on and around cluster bounds, on each FAT.
TEST(ImageContents, AsMcopyCopiesThemOut) {
  HostTree tree;
  ImageContent content;
  content.files = {
      {"EMPTY.DAT", "", 0, ""},
      {"ONE.DAT", "x", 0, ""},
      {"SECTOR.DAT", Pattern(512, 2), 0, ""},
      {"SPAN.DAT", Pattern(513, 3), 0, ""},
      {"HOLE.DAT", Pattern(3000, 4), 0, ""},
      {"BIG.DAT", Pattern(150000, 5), 0, ""},
  };
  const ImageContent hole = Deleted({"HOLE.DAT"});
  const ImageContent frag = WithFiles({{"FRAG.DAT", Pattern(200000, 6), 0, ""}});
  const std::vector<std::string> images = {
      testing_support::MakeFloppy(tree, "f.img", 1440, content),
      testing_support::MakeFatDisk(tree, "d16.img", 16, 20, content),
      testing_support::MakeFatDisk(tree, "d32.img", 32, 34, content),
  };
  for (const std::string& image : images) {
    testing_support::AddToImage(image, hole);
    testing_support::AddToImage(image, frag);  // fills the hole first
    // mtools fills FAT32 from its free-cluster hint, past the hole.
    const std::vector<std::uint32_t> frag = testing_support::ImageClusters(image, "FRAG.DAT");
    if (image != images.back()) {
      ASSERT_GT(frag.back() - frag.front() + 1, frag.size()) << image << ": FRAG.DAT in one run";
    }
    const std::unique_ptr<Drive> drive = OpenDrive(image);
    const DirectoryPtr root = drive->OpenRoot();
    for (const char* name :
         {"EMPTY.DAT", "ONE.DAT", "SECTOR.DAT", "SPAN.DAT", "BIG.DAT", "FRAG.DAT"}) {
      const Contents contents = ReadAll(*drive, *root, name);
      EXPECT_EQ(contents.result.state, ContentState::Read) << image << " " << name;
      EXPECT_EQ(Sha256Of(contents.bytes), Sha256Of(testing_support::ImageFileBytes(image, name)))
          << image << " " << name;
    }
  }
}

// A 1.44 MB floppy: FAT 1 at 200h, 512-byte clusters.
void SetFat12(const std::string& image, std::uint32_t cluster, std::uint32_t value) {
  const std::uint64_t at = 0x200 + cluster + cluster / 2;
  std::vector<std::uint8_t> bytes = testing_support::ReadFileBytes(image);
  std::uint16_t pair = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
  if ((cluster & 1) != 0)
    pair = static_cast<std::uint16_t>((pair & 0x000F) | value << 4);
  else
    pair = static_cast<std::uint16_t>((pair & 0xF000) | value);
  testing_support::PatchFileBytes(
      image, at, {static_cast<std::uint8_t>(pair), static_cast<std::uint8_t>(pair >> 8)});
}

TEST(ImageContents, ABrokenChainIsDamagedAfterTheClustersBeforeIt) {
  struct Case {
    const char* name;
    std::uint32_t value;  // the third cluster's FAT entry; kLoop points it at the first
    const char* reason;
  };
  constexpr std::uint32_t kLoop = 1u << 31;
  const Case cases[] = {
      {"free", 0x000, "the chain meets a free cluster after cluster "},
      {"reserved", 0x001, "the chain leaves the data area after cluster "},
      {"bad", 0xFF7, "the chain meets a bad cluster after cluster "},
      {"past the data area", 0xFF0, "the chain leaves the data area after cluster "},
      {"ended early", 0xFFF, "the chain ends at cluster "},
      {"loop", kLoop, "the chain loops at cluster "},
  };
  const std::string data = Pattern(5 * 512 + 100, 7);
  for (const Case& c : cases) {
    HostTree tree;
    const std::string image =
        testing_support::MakeFloppy(tree, "b.img", 1440, WithFiles({{"FILE.DAT", data, 0, ""}}));
    const std::vector<std::uint32_t> clusters = testing_support::ImageClusters(image, "FILE.DAT");
    ASSERT_EQ(clusters.size(), 6u);
    SetFat12(image, clusters[2], c.value == kLoop ? clusters[0] : c.value);
    const std::unique_ptr<Drive> drive = OpenDrive(image);
    const Contents contents = ReadAll(*drive, *drive->OpenRoot(), "FILE.DAT");
    EXPECT_EQ(contents.result.state, ContentState::Damaged) << c.name;
    EXPECT_EQ(contents.result.reason.rfind(c.reason, 0), 0u)
        << c.name << ": " << contents.result.reason;
    // The three clusters before the break are handed, nothing after.
    EXPECT_EQ(contents.bytes, std::vector<std::uint8_t>(data.begin(), data.begin() + 3 * 512))
        << c.name;
  }
}

TEST(ImageContents, ChainsBeyondTheImageAndClustersOutOfRangeAreDamaged) {
  HostTree tree;
  const std::string data = Pattern(2048, 8);
  const std::string image = testing_support::MakeFloppy(
      tree, "t.img", 1440, WithFiles({{"FILE.DAT", data, 0, ""}, {"MORE.DAT", "more", 0, ""}}));
  const std::uint32_t first = testing_support::ImageClusters(image, "FILE.DAT")[0];
  // Cut the image in the middle of the file's third cluster.
  const std::uint64_t cut = (33 + first - 2 + 2) * 512 + 100;
  ASSERT_EQ(truncate(image.c_str(), static_cast<off_t>(cut)), 0);
  const std::unique_ptr<Drive> drive = OpenDrive(image);
  const Contents contents = ReadAll(*drive, *drive->OpenRoot(), "FILE.DAT");
  EXPECT_EQ(contents.result.state, ContentState::Damaged);
  EXPECT_NE(contents.result.reason.find("beyond the end of the image"), std::string::npos);
  EXPECT_EQ(contents.bytes, std::vector<std::uint8_t>(data.begin(), data.begin() + 2 * 512 + 100));

  // A first cluster of 0 with bytes to hold, or one past the data area.
  const std::string other = testing_support::MakeFloppy(
      tree, "o.img", 1440, WithFiles({{"A.DAT", "aaaa", 0, ""}, {"B.DAT", "bbbb", 0, ""}}));
  testing_support::PatchFileBytes(other, 0x2600 + 0x1A, {0x00, 0x00});
  testing_support::PatchFileBytes(other, 0x2600 + 32 + 0x1A, {0xF0, 0x0F});
  const std::unique_ptr<Drive> patched = OpenDrive(other);
  for (const char* name : {"A.DAT", "B.DAT"}) {
    const Contents read = ReadAll(*patched, *patched->OpenRoot(), name);
    EXPECT_EQ(read.result.state, ContentState::Damaged) << name;
    EXPECT_TRUE(read.bytes.empty()) << name;
  }
}

TEST(ImageContents, CrossLinksWithAFileOrADirectoryReadBefore) {
  HostTree tree;
  const std::string a = Pattern(3 * 512, 9);
  ImageContent content;
  content.directories = {"SUB"};
  content.files = {{"A.DAT", a, 0, ""},
                   {"B.DAT", Pattern(2 * 512, 10), 0, ""},
                   {"C.DAT", Pattern(2 * 512, 11), 0, ""}};
  const std::string image = testing_support::MakeFloppy(tree, "x.img", 1440, content);
  const std::vector<std::uint32_t> a_clusters = testing_support::ImageClusters(image, "A.DAT");
  const std::uint32_t sub = testing_support::ImageClusters(image, "SUB")[0];
  // B's chain runs into A's second cluster; C's into SUB's.
  SetFat12(image, testing_support::ImageClusters(image, "B.DAT")[0], a_clusters[1]);
  SetFat12(image, testing_support::ImageClusters(image, "C.DAT")[0], sub);

  const std::unique_ptr<Drive> drive = OpenDrive(image);
  const DirectoryPtr root = drive->OpenRoot();
  ASSERT_NE(OpenPath(*drive, {"SUB"}), nullptr);
  drive->Names(*OpenPath(*drive, {"SUB"}), true);  // SUB read: its cluster is used
  EXPECT_EQ(ReadAll(*drive, *root, "A.DAT").result.state, ContentState::Read);
  const Contents b = ReadAll(*drive, *root, "B.DAT");
  EXPECT_EQ(b.result.state, ContentState::Damaged);
  EXPECT_EQ(b.result.reason, "cross-linked at cluster " + std::to_string(a_clusters[1]));
  EXPECT_EQ(b.bytes.size(), 512u);
  const Contents c = ReadAll(*drive, *root, "C.DAT");
  EXPECT_EQ(c.result.reason, "cross-linked at cluster " + std::to_string(sub));

  // Read again, each file tells the same: A is no cross-link with itself.
  const Contents again = ReadAll(*drive, *root, "A.DAT");
  EXPECT_EQ(again.result.state, ContentState::Read);
  EXPECT_EQ(again.bytes, std::vector<std::uint8_t>(a.begin(), a.end()));
  const Contents b_again = ReadAll(*drive, *root, "B.DAT");
  EXPECT_EQ(b_again.result.reason, b.result.reason);
  EXPECT_TRUE(b_again.bytes.empty());
}

}  // namespace
