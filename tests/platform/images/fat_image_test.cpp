// The FAT image reader on images made by mtools and dosfstools, and on damaged copies of them.
#include "platform/images/fat_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "tests/support/disk_images.h"
#include "tests/support/host_tree.h"

namespace {

using platform::FatDirEntry;
using platform::FatImage;
using testing_support::HostTree;
using testing_support::ImageContent;
using testing_support::ImageFile;
using testing_support::Utc;

std::string NameOf(const FatDirEntry& entry) {
  return std::string(entry.name.data(), 11);
}

std::vector<std::string> NamesOf(const std::vector<FatDirEntry>& entries) {
  std::vector<std::string> names;
  for (const FatDirEntry& entry : entries)
    names.push_back(NameOf(entry));
  return names;
}

const FatDirEntry* Find(const std::vector<FatDirEntry>& entries, const std::string& name) {
  for (const FatDirEntry& entry : entries) {
    if (NameOf(entry) == name)
      return &entry;
  }
  return nullptr;
}

std::uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}
std::uint16_t DosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

std::unique_ptr<FatImage> OpenImage(const std::string& path, int partition = 0) {
  std::string reason;
  std::unique_ptr<FatImage> image = FatImage::Open(path, partition, reason);
  EXPECT_NE(image, nullptr) << path << "@" << partition << ": " << reason;
  EXPECT_EQ(reason, "");
  return image;
}

std::string RefusalOf(const std::string& path, int partition = 0) {
  std::string reason;
  EXPECT_EQ(FatImage::Open(path, partition, reason), nullptr) << path;
  return reason;
}

// A disk with one of everything the tools can store.
ImageContent SampleContent() {
  ImageContent content;
  content.label = "MYDISK";
  content.directories = {"SUB"};
  content.files = {
      {"README.TXT", std::string(1234, 'r'), Utc(1999, 12, 31, 23, 59, 58), ""},
      {"SUB/HIDDEN.SYS", "sys", Utc(2001, 2, 3, 4, 5, 6), "+h +s +r -a"},
      {"Long file name.text", "long", Utc(2020, 6, 15, 12, 30, 0), ""},
      {"GONE.TXT", "gone", 0, ""},
  };
  content.deleted = {"GONE.TXT"};
  return content;
}

struct DiskCase {
  const char* name;
  int fat_bits;
  std::function<std::string(HostTree&, const ImageContent&)> make;
};

class FatImageDisks : public ::testing::TestWithParam<DiskCase> {};

TEST_P(FatImageDisks, EntriesAsTheToolsWroteThem) {
  HostTree tree;
  const std::string path = GetParam().make(tree, SampleContent());
  const std::unique_ptr<FatImage> image = OpenImage(path);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->FatBits(), GetParam().fat_bits);
  EXPECT_EQ(image->Label(), "MYDISK");

  std::vector<FatDirEntry> root;
  ASSERT_TRUE(image->ReadDirectory(0, root));
  // The long name's entries and the deleted file are left out; the label stays.
  EXPECT_EQ(NamesOf(root),
            (std::vector<std::string>{"MYDISK     ", "SUB        ", "README  TXT", "LONGFI~1TEX"}));
  EXPECT_EQ(root[0].attr & 0x08, 0x08);

  const FatDirEntry* readme = Find(root, "README  TXT");
  ASSERT_NE(readme, nullptr);
  EXPECT_EQ(readme->attr, 0x20);
  EXPECT_EQ(readme->size, 1234u);
  EXPECT_EQ(readme->time, DosTime(23, 59, 58));
  EXPECT_EQ(readme->date, DosDate(1999, 12, 31));
  EXPECT_GE(readme->first_cluster, 2u);
  const FatDirEntry* long_name = Find(root, "LONGFI~1TEX");
  ASSERT_NE(long_name, nullptr);
  EXPECT_EQ(long_name->size, 4u);
  EXPECT_EQ(long_name->date, DosDate(2020, 6, 15));

  const FatDirEntry* sub = Find(root, "SUB        ");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->attr, 0x10);
  std::vector<FatDirEntry> sub_entries;
  ASSERT_TRUE(image->ReadDirectory(sub->first_cluster, sub_entries));
  ASSERT_EQ(NamesOf(sub_entries),
            (std::vector<std::string>{".          ", "..         ", "HIDDEN  SYS"}));
  EXPECT_EQ(sub_entries[0].first_cluster, sub->first_cluster);
  EXPECT_EQ(sub_entries[1].first_cluster, 0u);
  EXPECT_EQ(sub_entries[2].attr, 0x07);
  EXPECT_EQ(sub_entries[2].size, 3u);
  EXPECT_EQ(sub_entries[2].time, DosTime(4, 5, 6));
  EXPECT_EQ(sub_entries[2].date, DosDate(2001, 2, 3));

  // ".." leads back to the root.
  std::vector<FatDirEntry> again;
  ASSERT_TRUE(image->ReadDirectory(image->DirectoryCluster(sub_entries[1].first_cluster), again));
  EXPECT_EQ(NamesOf(again), NamesOf(root));
}

std::function<std::string(HostTree&, const ImageContent&)> Floppy(int size_kb) {
  return [size_kb](HostTree& tree, const ImageContent& content) {
    return testing_support::MakeFloppy(tree, "disk.img", size_kb, content);
  };
}
std::function<std::string(HostTree&, const ImageContent&)> Disk(int fat_bits, int size_mb) {
  return [=](HostTree& tree, const ImageContent& content) {
    return testing_support::MakeFatDisk(tree, "disk.img", fat_bits, size_mb, content);
  };
}

INSTANTIATE_TEST_SUITE_P(Formats, FatImageDisks,
                         ::testing::Values(DiskCase{"Floppy160", 12, Floppy(160)},
                                           DiskCase{"Floppy360", 12, Floppy(360)},
                                           DiskCase{"Floppy720", 12, Floppy(720)},
                                           DiskCase{"Floppy1200", 12, Floppy(1200)},
                                           DiskCase{"Floppy1440", 12, Floppy(1440)},
                                           DiskCase{"Floppy2880", 12, Floppy(2880)},
                                           DiskCase{"Fat16", 16, Disk(16, 20)},
                                           DiskCase{"Fat32", 32, Disk(32, 34)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The 1.44 MB layout: boot sector, two FATs of 9 sectors, the root at sector 19.
constexpr std::uint64_t kFloppyFat = 0x200;
constexpr std::uint64_t kFloppyRoot = 0x2600;

TEST(FatImageLabel, FromTheRootsEntryOnly) {
  HostTree tree;
  ImageContent labelled;
  labelled.label = "ENTRY";
  const std::string path = testing_support::MakeFloppy(tree, "a.img", 1440, labelled);
  // The BPB's copy says otherwise: the root's entry is the label.
  testing_support::PatchFileBytes(path, 0x2B,
                                  {'B', 'P', 'B', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' '});
  EXPECT_EQ(OpenImage(path)->Label(), "ENTRY");
  // Without the entry (deleted) there is none, as DOS and mtools show it.
  testing_support::PatchFileBytes(path, kFloppyRoot, {0xE5});
  EXPECT_EQ(OpenImage(path)->Label(), "");
  EXPECT_EQ(OpenImage(path)->BootFields().boot_label, "BPBNAME    ");

  const std::string unlabelled = testing_support::MakeFloppy(tree, "b.img", 1440);
  EXPECT_EQ(OpenImage(unlabelled)->Label(), "");  // the BPB says "NO NAME"
  testing_support::LabelImage(unlabelled, "LATER");
  EXPECT_EQ(OpenImage(unlabelled)->Label(), "LATER");
  testing_support::LabelImage(unlabelled, "");
  EXPECT_EQ(OpenImage(unlabelled)->Label(), "");

  // A name whose first character is E5h is stored with 05h.
  testing_support::PatchFileBytes(path, kFloppyRoot, {0x05});
  EXPECT_EQ(OpenImage(path)->Label(), "\xE5NTRY");
}

TEST(FatImageRoot, Fat32RootChainOfSeveralClusters) {
  HostTree tree;
  ImageContent content;
  content.label = "BIG";
  // Each file takes a data cluster, so the root's clusters do not lie together.
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%02d.DAT", i);
    content.files.push_back({name, std::string(static_cast<std::size_t>(i + 1), 'x'), 0, ""});
  }
  const std::string path = testing_support::MakeFatDisk(tree, "fat32.img", 32, 34, content);
  const std::unique_ptr<FatImage> image = OpenImage(path);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->FatBits(), 32);
  EXPECT_GE(image->ClusterCount(), 65525u);
  std::vector<FatDirEntry> root;
  ASSERT_TRUE(image->ReadDirectory(image->RootCluster(), root));
  ASSERT_EQ(root.size(), 41u);  // 16 entries to a cluster: at least three clusters
  EXPECT_EQ(NameOf(root[0]), "BIG        ");
  EXPECT_EQ(NameOf(root[40]), "FILE39  DAT");
  EXPECT_EQ(root[40].size, 40u);
}

TEST(FatImageRoot, Fat32ClustersPastTheLow16Bits) {
  HostTree tree;
  ImageContent filler;
  filler.files = {{"FILLER.BIN", std::string(34 << 20, '\0'), 0, ""}};
  const std::string path = testing_support::MakeFatDisk(tree, "fat32.img", 32, 40, filler);
  ImageContent later;
  later.directories = {"HIGH"};
  later.files = {{"HIGH/DEEP.TXT", "deep", 0, ""}};
  testing_support::AddToImage(path, later);
  ASSERT_GT(testing_support::ImageClusters(path, "HIGH").front(), 0xFFFFu);

  const std::unique_ptr<FatImage> image = OpenImage(path);
  ASSERT_NE(image, nullptr);
  std::vector<FatDirEntry> root;
  ASSERT_TRUE(image->ReadDirectory(0, root));
  const FatDirEntry* high = Find(root, "HIGH       ");
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(high->first_cluster, testing_support::ImageClusters(path, "HIGH").front());
  std::vector<FatDirEntry> entries;
  ASSERT_TRUE(image->ReadDirectory(high->first_cluster, entries));
  EXPECT_EQ(NamesOf(entries),
            (std::vector<std::string>{".          ", "..         ", "DEEP    TXT"}));
}

TEST(FatImageRoot, Fat32WithMirroringOffReadsTheActiveFat) {
  HostTree tree;
  ImageContent content;
  content.directories = {"SUB"};
  // With "." and "..", one full cluster of 16 entries: its FAT entry is read.
  for (int i = 0; i < 14; ++i)
    content.files.push_back({"SUB/F" + std::to_string(i), "", 0, ""});
  const std::string path = testing_support::MakeFatDisk(tree, "fat32.img", 32, 34, content);
  const std::vector<std::uint8_t> boot = testing_support::ReadFileBytes(path);
  const std::uint64_t fat0 = (boot[0x0E] | boot[0x0F] << 8) * 512;
  const std::uint32_t sub = testing_support::ImageClusters(path, "SUB").front();
  // FAT 0 says SUB's cluster is free; FAT 1, the one in use, does not.
  testing_support::PatchFileBytes(path, fat0 + sub * 4, {0, 0, 0, 0});
  std::vector<FatDirEntry> entries;
  EXPECT_FALSE(OpenImage(path)->ReadDirectory(sub, entries));
  testing_support::PatchFileBytes(path, 0x28, {0x81, 0x00});
  EXPECT_TRUE(OpenImage(path)->ReadDirectory(sub, entries));
}

TEST(FatImagePartitions, MbrDiskByPartitionNumber) {
  HostTree tree;
  const std::string path = testing_support::MakePartitionedDisk(tree, "hd.img");

  // Partition 0 is the first FAT one.
  const std::unique_ptr<FatImage> first = OpenImage(path, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->FatBits(), 16);
  EXPECT_EQ(first->Label(), "PARTTWO");
  std::vector<FatDirEntry> entries;
  ASSERT_TRUE(first->ReadDirectory(0, entries));
  EXPECT_NE(Find(entries, "TWO     TXT"), nullptr);

  const std::unique_ptr<FatImage> third = OpenImage(path, 3);  // hidden FAT32 (1Ch)
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->FatBits(), 32);
  EXPECT_EQ(third->Label(), "PARTTHREE");
  ASSERT_TRUE(third->ReadDirectory(0, entries));
  EXPECT_NE(Find(entries, "DIR3       "), nullptr);

  // An extended partition's logical drives follow the MBR's four entries.
  const std::string logical = tree.Path("logical.img");
  testing_support::WriteFileBytes(logical, {});
  std::filesystem::resize_file(logical, 16 * 1024 * 1024);
  const std::string layout = tree.Path("layout");
  const std::string text =
      "label: dos\nstart=2048, size=4096, type=6\nstart=8192, size=20480, type=5\n"
      "start=10240, size=4096, type=6\nstart=16384, size=4096, type=83\n"
      "start=22528, size=4096, type=e\n";
  testing_support::WriteFileBytes(layout, std::vector<std::uint8_t>(text.begin(), text.end()));
  testing_support::RunImageTool({"sh", "-c", "sfdisk -q '" + logical + "' < '" + layout + "'"});
  for (const auto& [sector, label] : {std::pair{2048, "FIRST"}, {10240, "FIFTH"}, {22528, "SEVENTH"}})
    testing_support::RunImageTool({"mformat", "-i", logical + "@@" + std::to_string(sector * 512),
                                   "-v", label, "::"});
  const std::unique_ptr<platform::SectorSource> source = [&] {
    std::string reason;
    return platform::OpenRawImageFile(logical, reason);
  }();
  EXPECT_EQ(platform::FatPartitions(*source), (std::vector<int>{1, 5, 7}));
  const std::unique_ptr<platform::SectorSource> floppy_source = [&] {
    std::string reason;
    return platform::OpenRawImageFile(testing_support::MakeFloppy(tree, "a.img", 1440), reason);
  }();
  EXPECT_TRUE(platform::FatPartitions(*floppy_source).empty());

  const std::string floppy = tree.Path("a.img");
  const struct {
    const std::string& image;
    int partition;
    const char* label_or_refusal;
    bool opens;
  } cases[] = {
      {path, 2, "PARTTWO", true},
      {path, 1, "partition 1 is not FAT (type 83h)", false},
      {path, 4, "partition 4 is empty", false},
      {path, 5, "no partition 5 on a PC disk", false},
      {logical, 0, "FIRST", true},
      {logical, 5, "FIFTH", true},
      {logical, 6, "partition 6 is not FAT (type 83h)", false},
      {logical, 7, "SEVENTH", true},
      {logical, 2, "partition 2 is not FAT (type 05h)", false},
      {logical, 8, "no partition 8 on a PC disk", false},
      {floppy, 1, "no partition table", false},
  };
  for (const auto& c : cases) {
    if (c.opens) {
      const std::unique_ptr<FatImage> image = OpenImage(c.image, c.partition);
      EXPECT_EQ(image ? image->Label() : "", c.label_or_refusal) << c.image << "@" << c.partition;
    } else {
      EXPECT_EQ(RefusalOf(c.image, c.partition), c.label_or_refusal)
          << c.image << "@" << c.partition;
    }
  }
}

TEST(FatImageOldFloppies, TheMediaByteStandsForTheMissingBpb) {
  for (const int size_kb : {160, 180, 320, 360}) {
    HostTree tree;
    ImageContent content;
    content.files = {{"OLD.COM", "old", Utc(1982, 8, 12, 10, 0, 0), ""}};
    const std::string path = testing_support::MakeFloppy(tree, "old.img", size_kb, content);
    // A DOS 1 boot sector: code where later disks keep the BPB, and no signature.
    testing_support::PatchFileBytes(path, 0x0B, std::vector<std::uint8_t>(0x33, 0x90));
    testing_support::PatchFileBytes(path, 0x1FE, {0, 0});
    const std::unique_ptr<FatImage> image = OpenImage(path);
    ASSERT_NE(image, nullptr) << size_kb;
    std::vector<FatDirEntry> root;
    ASSERT_TRUE(image->ReadDirectory(0, root)) << size_kb;
    ASSERT_EQ(NamesOf(root), (std::vector<std::string>{"OLD     COM"})) << size_kb;
    EXPECT_EQ(root[0].date, DosDate(1982, 8, 12));

    // The same sector on an image of another size is no disk.
    ASSERT_EQ(truncate(path.c_str(), size_kb * 1024 + 512), 0);
    EXPECT_EQ(RefusalOf(path), "no boot sector signature") << size_kb;
  }
}

TEST(FatImageSignature, AFloppyWithoutItIsReadAHardDiskIsNot) {
  HostTree tree;
  ImageContent content;
  content.files = {{"A.TXT", "a", 0, ""}};
  const std::string floppy = testing_support::MakeFloppy(tree, "f.img", 720, content);
  const std::string disk = testing_support::MakeFatDisk(tree, "d.img", 16, 20, content);
  for (const std::string& path : {floppy, disk})
    testing_support::PatchFileBytes(path, 0x1FE, {0x00, 0x00});
  const std::unique_ptr<FatImage> image = OpenImage(floppy);
  ASSERT_NE(image, nullptr);
  std::vector<FatDirEntry> root;
  EXPECT_TRUE(image->ReadDirectory(0, root));
  EXPECT_EQ(NamesOf(root), (std::vector<std::string>{"A       TXT"}));
  EXPECT_EQ(RefusalOf(disk), "no boot sector signature");
}

// A FAT far larger than the image is refused at once, before anything is read.
TEST(FatImageRefusal, AFatLargerThanTheImage) {
  HostTree tree;
  const std::string path = testing_support::MakeFatDisk(tree, "d.img", 32, 34);
  // 12 KB left of a volume of 256 GB with 1 GB of FAT sectors.
  testing_support::PatchFileBytes(path, 0x20, {0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x20, 0x00});
  ASSERT_EQ(truncate(path.c_str(), 12 * 1024), 0);
  EXPECT_EQ(RefusalOf(path), "its FAT of 1073741824 bytes is larger than the image");
}

TEST(FatImageRefusal, FilesThatAreNoFatImage) {
  HostTree tree;
  const std::string floppy = testing_support::MakeFloppy(tree, "good.img", 1440);
  const std::vector<std::uint8_t> good = testing_support::ReadFileBytes(floppy);
  auto variant = [&](const std::string& name,
                     std::function<void(std::vector<std::uint8_t>&)> edit) {
    std::vector<std::uint8_t> bytes = good;
    edit(bytes);
    testing_support::WriteFileBytes(tree.Path(name), bytes);
    return tree.Path(name);
  };
  std::mt19937 random(9);
  std::vector<std::uint8_t> garbage(100000);
  for (std::uint8_t& byte : garbage)
    byte = static_cast<std::uint8_t>(random());
  testing_support::WriteFileBytes(tree.Path("garbage.img"), garbage);
  tree.File("empty.img");
  tree.File("short.img", 100);
  tree.Fifo("fifo.img");

  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {tree.Path("garbage.img"), "no boot sector signature"},
      {tree.Path("empty.img"), "empty file"},
      {tree.Path("short.img"), "shorter than a boot sector"},
      {tree.Path("fifo.img"), "not a regular file"},
      {tree.Path("missing.img"), "cannot open: no such file or directory"},
      {variant("truncated-root.img", [](auto& b) { b.resize(8192); }),
       "truncated before its root directory"},
      {variant("truncated-fat.img", [](auto& b) { b.resize(4700); }),
       "FAT beyond the end of the image"},
      {variant("fat-larger.img", [](auto& b) { b.resize(3000); }),
       "its FAT of 4608 bytes is larger than the image"},
      {variant("sector0.img", [](auto& b) { b[0x0B] = b[0x0C] = 0; }),
       "impossible BPB: 0 bytes per sector"},
      {variant("sector500.img", [](auto& b) { b[0x0B] = 0xF4, b[0x0C] = 0x01; }),
       "impossible BPB: 500 bytes per sector"},
      {variant("cluster3.img", [](auto& b) { b[0x0D] = 3; }),
       "impossible BPB: 3 sectors per cluster"},
      {variant("nofats.img", [](auto& b) { b[0x10] = 0; }), "impossible BPB: no FATs"},
      {variant("noroot.img", [](auto& b) { b[0x11] = b[0x12] = 0; }),
       "impossible BPB: no root directory"},
      {variant("media.img", [](auto& b) { b[0x15] = 0x12; }), "impossible BPB: media byte 12h"},
      {variant("huge.img",
               [](auto& b) {
                 b[0x13] = b[0x14] = 0;
                 b[0x22] = 0x10;  // 1,048,576 sectors of one cluster each
               }),
       "impossible BPB: too many clusters for FAT16"},
  };
  for (const auto& refused : cases)
    EXPECT_EQ(RefusalOf(refused.path), refused.reason) << refused.path;
}

// Sets entry cluster of the first FAT of a 1.44 MB floppy (12-bit packing).
void SetFat12(const std::string& path, std::uint32_t cluster, std::uint16_t value) {
  const std::uint64_t at = kFloppyFat + cluster + cluster / 2;
  std::vector<std::uint8_t> pair = testing_support::ReadFileBytes(path);
  std::uint16_t word = static_cast<std::uint16_t>(pair[at] | pair[at + 1] << 8);
  word = (cluster & 1) != 0 ? static_cast<std::uint16_t>((word & 0x000F) | value << 4)
                            : static_cast<std::uint16_t>((word & 0xF000) | value);
  testing_support::PatchFileBytes(
      path, at, {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)});
}

TEST(FatImageDamage, BrokenDirectoryChainsEndTheDirectoryEarly) {
  HostTree tree;
  ImageContent content;
  content.directories = {"SUB"};
  // 30 files with "." and "..": two full clusters of 16 entries, no end mark.
  for (int i = 0; i < 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "SUB/F%02d", i);
    content.files.push_back({name, "", 0, ""});
  }
  const std::string good = testing_support::MakeFloppy(tree, "good.img", 1440, content);
  const std::vector<std::uint32_t> chain = testing_support::ImageClusters(good, "SUB");
  ASSERT_EQ(chain.size(), 2u);
  const std::vector<std::uint8_t> bytes = testing_support::ReadFileBytes(good);

  const struct {
    const char* damage;
    std::uint32_t cluster;
    std::uint16_t value;
    std::size_t entries_kept;
  } cases[] = {
      {"loop back to the first cluster", chain[1], static_cast<std::uint16_t>(chain[0]), 32},
      {"loop onto itself", chain[1], static_cast<std::uint16_t>(chain[1]), 32},
      {"free cluster", chain[0], 0, 16},
      {"bad cluster", chain[0], 0xFF7, 16},
      {"reserved value", chain[0], 0xFF0, 16},
      {"reserved cluster 1", chain[0], 1, 16},
  };
  for (const auto& broken : cases) {
    const std::string path = tree.Path("broken.img");
    testing_support::WriteFileBytes(path, bytes);
    SetFat12(path, broken.cluster, broken.value);
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<FatImage> image = OpenImage(path);
    ASSERT_NE(image, nullptr);
    std::vector<FatDirEntry> entries;
    EXPECT_FALSE(image->ReadDirectory(chain[0], entries)) << broken.damage;
    EXPECT_EQ(entries.size(), broken.entries_kept) << broken.damage;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << broken.damage;
  }

  const std::unique_ptr<FatImage> image = OpenImage(good);
  std::vector<FatDirEntry> entries;
  EXPECT_TRUE(image->ReadDirectory(chain[0], entries));
  EXPECT_EQ(entries.size(), 32u);
  // Cluster numbers outside the data area are damage too.
  EXPECT_FALSE(image->ReadDirectory(1, entries));
  EXPECT_FALSE(image->ReadDirectory(image->ClusterCount() + 2, entries));
  EXPECT_TRUE(entries.empty());

  // A directory whose clusters lie past the end of a truncated image.
  testing_support::WriteFileBytes(tree.Path("cut.img"),
                                  std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 0x4200));
  const std::unique_ptr<FatImage> cut = OpenImage(tree.Path("cut.img"));
  ASSERT_NE(cut, nullptr);
  EXPECT_FALSE(cut->ReadDirectory(chain[0], entries));
}

// The same cut held in memory (as an image from an archive is): a file and a
// directory past the end give nothing and say where the image ends.
TEST(FatImageDamage, AnImageInMemoryCutBeforeItsDataReadsNothingPastTheEnd) {
  HostTree tree;
  ImageContent content;
  content.directories = {"SUB"};
  content.files = {{"DATA.BIN", std::string(3000, 'd'), 0, ""}};
  const std::string good = testing_support::MakeFloppy(tree, "good.img", 1440, content);
  std::vector<std::uint8_t> bytes = testing_support::ReadFileBytes(good);
  // The boot sector, two FATs of 9 sectors and 14 root sectors: no data area.
  bytes.resize(33 * 512);
  std::string reason;
  const std::unique_ptr<FatImage> image =
      FatImage::Open(platform::MakeMemorySource(bytes, {}, 512, "zip"), 0, reason);
  ASSERT_NE(image, nullptr) << reason;
  std::vector<FatDirEntry> root;
  ASSERT_TRUE(image->ReadDirectory(0, root));
  const FatDirEntry* data = Find(root, "DATA    BIN");
  const FatDirEntry* sub = Find(root, "SUB        ");
  ASSERT_TRUE(data != nullptr && sub != nullptr);
  std::size_t handed = 0;
  const platform::FatFileRead read = image->ReadFile(
      data->first_cluster, data->size, true, [&](const std::uint8_t*, std::size_t n) { handed += n; });
  EXPECT_FALSE(read.whole);
  EXPECT_EQ(read.reason,
            "cluster " + std::to_string(data->first_cluster) + " lies beyond the end of the image");
  EXPECT_EQ(handed, 0u);
  std::vector<FatDirEntry> entries;
  EXPECT_FALSE(image->ReadDirectory(sub->first_cluster, entries));
  EXPECT_TRUE(entries.empty());
}

// Reads every directory of the image that its entries lead to, each once.
std::size_t WalkWholeTree(const FatImage& image) {
  std::set<std::uint32_t> seen{image.RootCluster()};
  std::vector<std::uint32_t> pending{image.RootCluster()};
  std::size_t entries_read = image.Label().size();
  std::vector<FatDirEntry> entries;
  while (!pending.empty()) {
    const std::uint32_t cluster = pending.back();
    pending.pop_back();
    image.ReadDirectory(cluster, entries);
    entries_read += entries.size();
    for (const FatDirEntry& entry : entries) {
      if ((entry.attr & 0x10) != 0 &&
          seen.insert(image.DirectoryCluster(entry.first_cluster)).second)
        pending.push_back(image.DirectoryCluster(entry.first_cluster));
    }
  }
  return entries_read;
}

// A byte range of an image: offset and length.
struct Region {
  std::uint64_t offset;
  std::uint64_t bytes;
};

// Flips random bytes of the boot sector, the FAT and the directories (the
// regions) of a good image, many times over; the reader must refuse or read
// each copy without crashing, hanging or reading outside it.
void CorruptManyTimes(const std::string& path, const std::vector<Region>& regions, int runs,
                      unsigned seed) {
  const std::vector<std::uint8_t> good = testing_support::ReadFileBytes(path);
  std::mt19937 random(seed);
  int opened = 0;
  for (int run = 0; run < runs; ++run) {
    std::vector<std::uint64_t> flipped;
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) {
      const Region& region = regions[random() % regions.size()];
      const std::uint64_t at = region.offset + random() % region.bytes;
      ASSERT_LT(at, good.size());
      testing_support::PatchFileBytes(path, at, {static_cast<std::uint8_t>(random())});
      flipped.push_back(at);
    }
    std::string reason;
    const std::unique_ptr<FatImage> image = FatImage::Open(path, 0, reason);
    if (image != nullptr) {
      ++opened;
      WalkWholeTree(*image);
    } else {
      EXPECT_FALSE(reason.empty()) << "seed " << seed << " run " << run;
    }
    for (const std::uint64_t at : flipped)
      testing_support::PatchFileBytes(path, at, {good[at]});
  }
  EXPECT_GT(opened, runs / 10);  // the flips also leave readable, damaged images
}

ImageContent TreeContent() {
  ImageContent content = SampleContent();
  content.directories = {"SUB", "SUB/DEEP", "SUB/DEEP/DEEPER", "OTHER"};
  for (int i = 0; i < 20; ++i)
    content.files.push_back({"SUB/DEEP/F" + std::to_string(i), "data", 0, ""});
  return content;
}

TEST(FatImageCorruption, SeededRandomFlipsOfFloppies) {
  HostTree tree;
  // The boot sector, the FAT, the root and the first data clusters (the directories).
  const std::string floppy = testing_support::MakeFloppy(tree, "a.img", 1440, TreeContent());
  CorruptManyTimes(floppy, {{0, 512}, {kFloppyFat, 9 * 512}, {kFloppyRoot, 0x1C00}, {0x4200, 8192}},
                   2000, 1);
  // A 360 KB floppy whose boot sector is broken still opens by its media byte.
  const std::string old = testing_support::MakeFloppy(tree, "b.img", 360, TreeContent());
  CorruptManyTimes(old, {{0, 512}, {512, 2048}, {0xA00, 0xC00}, {0x1600, 8192}}, 1000, 3);
}

TEST(FatImageCorruption, SeededRandomFlipsOfAFat32Disk) {
  HostTree tree;
  const std::string path = testing_support::MakeFatDisk(tree, "b.img", 32, 34, TreeContent());
  const std::vector<std::uint8_t> boot = testing_support::ReadFileBytes(path);
  auto le = [&](std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
      value = value << 8 | boot[at + static_cast<std::size_t>(i)];
    return value;
  };
  const std::uint64_t fat = le(0x0E, 2) * 512;
  const std::uint64_t data = fat + boot[0x10] * le(0x24, 4) * 512;
  CorruptManyTimes(path, {{0, 512}, {fat, 1024}, {data, 16 * 512}}, 500, 2);
}

}  // namespace
