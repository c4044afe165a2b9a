/*
 * Image files of every kind as drives: refusals that name the format, a
 * sector image's bad sectors in a directory and in a file, disk images
 * inside archives (listed, opened by name, bounded), CD-ROM images against
 * isoinfo, and an image opened once for the command line and the machine.
 */
#include "platform/images/image_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_state.h"
#include "platform/host/command_line.h"
#include "platform/images/archive_images.h"
#include "platform/machine/machine.h"
#include "tests/support/disk_images.h"
#include "tests/support/dos_search.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using testing_support::Found;
using testing_support::HostTree;
using testing_support::ImageContent;
using testing_support::RunImageTool;
using testing_support::Search;
using testing_support::Utc;

std::string ReasonFor(const std::string& path) {
  const ImageOpening opening = OpenImageFile(path, 0);
  EXPECT_EQ(opening.drive, nullptr) << path;
  return opening.reason;
}

std::unique_ptr<Drive> DriveFor(const std::string& path) {
  ImageOpening opening = OpenImageFile(path, 0);
  EXPECT_NE(opening.drive, nullptr) << path << ": " << opening.reason;
  return std::move(opening.drive);
}

void WriteBytes(const std::string& path, std::size_t offset, std::string_view magic,
                std::size_t size = 4096) {
  std::vector<std::uint8_t> bytes(std::max(size, offset + magic.size()));
  std::copy(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  testing_support::WriteFileBytes(path, bytes);
}

TEST(ImageRefusal, KnownFormatsAreNamedWithWhatToDo) {
  HostTree tree;
  const std::string note = tree.Path("note.txt");
  testing_support::WriteFileBytes(note, {'h', 'i', '\n'});
  RunImageTool({"zip", "-q", "-j", tree.Path("text.zip"), note});
  RunImageTool({"7z", "a", "-bd", "-bso0", tree.Path("text.7z"), note});
  const std::string ext = tree.Path("ext.img");
  WriteBytes(ext, 0, "", 1024 * 1024);
  RunImageTool({"mkfs.ext2", "-q", "-F", ext});
  tree.File("empty.img");
  WriteBytes(tree.Path("flux.hfe"), 0, "HXCPICFE");
  WriteBytes(tree.Path("flux.scp"), 0, "SCP\x18");
  WriteBytes(tree.Path("disk.86f"), 0, "86BF");
  WriteBytes(tree.Path("track00.0.raw"), 0, std::string_view("\x0D\x04\x20\x00host_date=", 14));
  WriteBytes(tree.Path("ntfs.img"), 3, "NTFS    ");
  // A protective MBR and the GPT header behind it.
  std::vector<std::uint8_t> gpt(64 * 1024);
  gpt[0x1BE + 4] = 0xEE;
  gpt[0x1BE + 8] = 1;
  gpt[510] = 0x55;
  gpt[511] = 0xAA;
  std::copy_n("EFI PART", 8, gpt.begin() + 512);
  testing_support::WriteFileBytes(tree.Path("gpt.img"), gpt);

  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"text.zip", "a zip archive with no disk image inside"},
      {"text.7z", "a 7z archive with no disk image inside"},
      {"ext.img",
       "an ext2/3/4 file system, not FAT; mount it and map the directory with --drive "
       "X=DIR"},
      {"empty.img", "an empty file, not a disk image"},
      {"flux.hfe", "an HFE flux image (HxC Floppy Emulator); convert it to a sector image first"},
      {"flux.scp", "a SuperCard Pro flux image; convert it to a sector image first"},
      {"disk.86f", "an 86F surface image (86Box); convert it to a sector image first"},
      {"track00.0.raw", "a KryoFlux stream file; convert it to a sector image first"},
      {"ntfs.img", "an NTFS volume, not FAT"},
      {"gpt.img",
       "a GPT-partitioned disk, which DOS cannot read; copy its FAT partition out to an image of "
       "its own"},
      {"missing.img", "not a FAT disk image (cannot open: no such file or directory)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReasonFor(tree.Path(c.file)), c.reason) << c.file;

  // The command line refuses with the same words, status 2 from main.
  const CommandLine line = ParseCommandLine({"--drive", "A=flux.hfe"}, tree.Root());
  EXPECT_EQ(line.error,
            "vorn: flux.hfe: an HFE flux image (HxC Floppy Emulator); convert it to a sector "
            "image first");
}

// A floppy whose root holds a file and a directory, made an ImageDisk
// image with one bad sector in SUB's cluster and one in DATA.BIN's.
class SectorImageDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageContent content;
    content.label = "DAMAGED";
    content.directories = {"SUB", "GOOD"};
    content.files = {{"DATA.BIN", std::string(3000, 'd'), Utc(1995, 5, 5, 5, 5, 6), ""},
                     {"SUB/INSIDE.TXT", "inside", 0, ""},
                     {"GOOD/FINE.TXT", "fine", 0, ""}};
    const std::string raw = testing_support::MakeFloppy(tree, "d.img", 1440, content);
    const std::uint32_t sub = testing_support::ImageClusters(raw, "SUB")[0];
    data_clusters = testing_support::ImageClusters(raw, "DATA.BIN");
    imd = testing_support::ConvertImage(raw, tree.Path("d.imd"), "imd");
    // 18 sectors a track, 2 heads; data sectors from 33 (cluster 2).
    for (const std::uint32_t sector : {33 + sub - 2, 33 + data_clusters[3] - 2}) {
      const std::uint32_t track = sector / 18;
      testing_support::MarkImdSectorBad(imd, static_cast<int>(track / 2),
                                        static_cast<int>(track % 2),
                                        static_cast<int>(sector % 18 + 1));
    }
    bad_data_sector = 33 + data_clusters[3] - 2;
    testing_support::FreshMachine({});
    InsertDriveVolume('A', DriveFor(imd));
  }
  HostTree tree;
  std::string imd;
  std::vector<std::uint32_t> data_clusters;
  std::uint32_t bad_data_sector = 0;
};

TEST_F(SectorImageDamage, ADirectoryOnABadSectorIsNotReadAFileOnOneIsNamed) {
  int end = kDosOk;
  EXPECT_TRUE(Search("A:\\SUB\\*.*", kAttrAnyFile, &end).empty());
  EXPECT_NE(end, kDosNoMoreFiles);
  EXPECT_EQ(Search("A:\\GOOD\\*.*").size(), 3u);

  EXPECT_EQ(DamagedFilesMessage(), "");
  EXPECT_EQ(Search("A:\\*.*").size(), 4u);  // the label, SUB, GOOD, DATA.BIN
  EXPECT_EQ(DamagedFilesMessage(),
            "vorn: 1 file is damaged on its disk image, its contents not read whole:\n"
            "vorn:   " +
                imd + ":\\DATA.BIN: bad sector " + std::to_string(bad_data_sector) +
                " in cluster " + std::to_string(data_clusters[3]) + "\n");
  // Listed again, it is named once.
  Search("A:\\*.*");
  EXPECT_EQ(dos_state.damaged_files.size(), 1u);

  // Its contents stop before the bad sector.
  Drive& drive = *dos_state.drives[0].volume;
  std::size_t handed = 0;
  const ContentResult read =
      drive.ReadContents(*drive.OpenRoot(), "DATA.BIN",
                         [&](const std::uint8_t*, std::size_t bytes) { handed += bytes; });
  EXPECT_EQ(read.state, ContentState::Damaged);
  EXPECT_EQ(read.reason, "bad sector " + std::to_string(bad_data_sector) + " in cluster " +
                             std::to_string(data_clusters[3]));
  EXPECT_EQ(handed, 3u * 512);
}

TEST(ArchiveImages, ListedOpenedByNameAndBounded) {
  HostTree tree;
  ImageContent first;
  first.label = "FIRST";
  first.files = {{"ONE.TXT", "one", 0, ""}};
  ImageContent second;
  second.label = "SECOND";
  const std::string a = testing_support::MakeFloppy(tree, "a.ima", 720, first);
  const std::string b = testing_support::MakeFloppy(tree, "b.img", 1440, second);
  const std::string b_imd = testing_support::ConvertImage(b, tree.Path("c.imd"), "imd");
  const std::string note = tree.Path("readme.txt");
  testing_support::WriteFileBytes(note, {'x'});
  const std::string zip = tree.Path("box.zip");
  RunImageTool({"zip", "-q", "-j", zip, a, note, b_imd});

  std::vector<ArchiveImage> images;
  std::string reason;
  ASSERT_TRUE(ListArchiveImages(zip, images, reason)) << reason;
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].name, "a.ima");
  EXPECT_EQ(images[0].kind, "FAT");
  EXPECT_EQ(images[0].bytes, 720u * 1024);
  EXPECT_EQ(images[1].name, "c.imd");
  EXPECT_EQ(images[1].kind, "ImageDisk");

  ImageOpening second_disk = OpenArchiveImage(zip, "c.imd", 0);
  ASSERT_NE(second_disk.drive, nullptr) << second_disk.reason;
  EXPECT_EQ(second_disk.drive->OwnLabel(), "SECOND");
  EXPECT_EQ(second_disk.drive->Identity().image_file, zip + ":c.imd");
  EXPECT_EQ(OpenArchiveImage(zip, "readme.txt", 0).reason, "no disk image readme.txt inside");

  // --drive takes the first, and names the others.
  ImageOpening drive = OpenImageFile(zip, 0);
  ASSERT_NE(drive.drive, nullptr) << drive.reason;
  EXPECT_EQ(drive.drive->OwnLabel(), "FIRST");
  EXPECT_EQ(drive.notice,
            "holds 2 disk images; the drive is the first, a.ima; not read: c.imd (--box reads "
            "each as a disk of its own)");

  // A floppy's boot sector on more than a floppy holds: refused, not taken out.
  std::vector<std::uint8_t> padded = testing_support::ReadFileBytes(a);
  padded.resize(4 * 1024 * 1024);
  const std::string big = tree.Path("big.img");
  testing_support::WriteFileBytes(big, padded);
  const std::string bomb = tree.Path("bomb.zip");
  RunImageTool({"zip", "-q", "-j", bomb, big});
  EXPECT_EQ(ReasonFor(bomb),
            "big.img inside claims 4194304 bytes, more than a 2.88 MB floppy holds");
}

// isoinfo -l: "Directory listing of /SUB/", then per record its flags
// ("d---------"), size, "Mon DD YYYY", extent and flags in brackets, name.
struct IsoRecord {
  std::string name;
  std::uint32_t size;
  bool directory;
  bool hidden;
  std::string date;  // "12-25-2026"
};

std::map<std::string, std::vector<IsoRecord>> IsoinfoListing(const std::string& iso) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::map<std::string, std::vector<IsoRecord>> listing;
  std::istringstream lines(RunImageTool({"isoinfo", "-l", "-i", iso}));
  std::string directory;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Directory listing of ", 0) == 0) {
      directory = line.substr(21);
      listing[directory];
      continue;
    }
    if (line.size() < 10 || (line[0] != 'd' && line[0] != '-'))
      continue;
    std::istringstream fields(line);
    std::string mode, links, uid, gid, month, bracket, extent, flags, name;
    std::uint32_t size = 0;
    int day = 0, year = 0;
    fields >> mode >> links >> uid >> gid >> size >> month >> day >> year >> bracket;
    if (bracket == "[")
      fields >> extent;
    fields >> flags >> name;
    if (name == "." || name == "..")
      continue;
    int month_number = 1;
    while (month_number <= 12 && month != kMonths[month_number - 1])
      ++month_number;
    char date[48];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", month_number, day, year);
    const int flag_bits = std::stoi(flags.substr(0, 2), nullptr, 16);
    listing[directory].push_back(
        {name.substr(0, name.find(';')), size, (flag_bits & 2) != 0, (flag_bits & 1) != 0, date});
  }
  return listing;
}

TEST(IsoImages, EntriesAsIsoinfoListsThemWithTheLabelAndLongNames) {
  HostTree tree;
  tree.Dir("src/SUB");
  tree.Dir("src/A long directory");
  tree.File("src/README.TXT", 1234);
  tree.File("src/SECRET.TXT", 7);
  tree.File("src/SUB/INSIDE.DAT", 70000);
  tree.File("src/A long file name.text", 3);
  tree.SetTime("src/README.TXT", Utc(1994, 7, 8, 9, 10, 12));
  const std::string iso = tree.Path("cd.iso");
  RunImageTool({"genisoimage", "-quiet", "-R", "-J", "-V", "CATALOGUE DISC", "-hidden",
                "SECRET.TXT", "-o", iso, tree.Path("src")});

  testing_support::FreshMachine({});
  std::unique_ptr<Drive> cd = DriveFor(iso);
  ASSERT_NE(cd, nullptr);
  const VolumeIdentity identity = cd->Identity();
  EXPECT_EQ(identity.file_system, "ISO 9660");
  EXPECT_EQ(identity.label, "CATALOGUE D");
  EXPECT_EQ(identity.boot_label, "CATALOGUE DISC");
  Drive& drive = *cd;
  InsertDriveVolume('D', std::move(cd));
  EXPECT_EQ(testing_support::Names("D:\\*.*", kAttrVolumeId),
            (std::vector<std::string>{"CATALOGUE D"}));

  const auto listing = IsoinfoListing(iso);
  ASSERT_EQ(listing.size(), 3u);
  for (const auto& [directory, records] : listing) {
    std::string dos_directory = "D:" + directory;
    std::replace(dos_directory.begin(), dos_directory.end(), '/', '\\');
    std::vector<Found> found = Search(dos_directory + "*.*");
    std::erase_if(found, [](const Found& f) {
      return f.name == "." || f.name == ".." || (f.attr & kAttrVolumeId) != 0;
    });
    ASSERT_EQ(found.size(), records.size()) << directory;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const IsoRecord& record = records[i];
      EXPECT_EQ(found[i].name, record.name) << directory;
      const std::uint8_t attr = kAttrReadOnly | (record.directory ? kAttrDirectory : 0) |
                                (record.hidden ? kAttrHidden : 0);
      EXPECT_EQ(found[i].attr, attr) << record.name;
      if (!record.directory) {
        EXPECT_EQ(static_cast<std::uint32_t>(found[i].size), record.size) << record.name;
      }
      const std::uint32_t date = found[i].time >> 16;
      char shown[48];
      std::snprintf(shown, sizeof shown, "%02u-%02u-%04u", (date >> 5) & 15, date & 31,
                    (date >> 9) + 1980);
      EXPECT_EQ(shown, record.date) << record.name;
    }
  }
  EXPECT_EQ(Search("D:\\README.TXT").front().time,
            (14u << 25 | 7u << 21 | 8u << 16) | (9u << 11 | 10u << 5 | 6u));

  // Rock Ridge names are the long names; the contents come whole.
  const DirectoryPtr root = drive.OpenRoot();
  EXPECT_EQ(drive.Details(*root, "A_LONG_F.TEX").long_name, "A long file name.text");
  EXPECT_EQ(drive.Details(*root, "README.TXT").long_name, "");
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(ChangeDirectory("D:\\SUB"), kDosOk);
  const ContentResult read = drive.ReadContents(*dos_state.drives[3].open.back(), "INSIDE.DAT",
                                                [&](const std::uint8_t* data, std::size_t size) {
                                                  bytes.insert(bytes.end(), data, data + size);
                                                });
  EXPECT_EQ(read.state, ContentState::Read);
  EXPECT_EQ(bytes, testing_support::ReadFileBytes(tree.Path("src/SUB/INSIDE.DAT")));

  // Without Rock Ridge, a file's Joliet name.
  const std::string joliet = tree.Path("joliet.iso");
  RunImageTool({"genisoimage", "-quiet", "-J", "-o", joliet, tree.Path("src")});
  std::unique_ptr<Drive> plain = DriveFor(joliet);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Details(*plain->OpenRoot(), "A_LONG_F.TEX").long_name, "A long file name.text");
}

TEST(OpenedOnce, TheCommandLinesCheckOpensTheImageTheMachineUses) {
  HostTree tree;
  ImageContent content;
  content.label = "ONCE";
  const std::string image = testing_support::MakeFloppy(tree, "once.img", 1440, content);
  const CommandLine line = ParseCommandLine({"--drive", "A=once.img"}, tree.Root());
  ASSERT_EQ(line.error, "");
  // Gone from the host: the drive the check opened is the one in A:.
  ASSERT_EQ(unlink(image.c_str()), 0);
  testing_support::FreshMachine(line.config);
  EXPECT_EQ(testing_support::Names("A:\\*.*", kAttrVolumeId), (std::vector<std::string>{"ONCE"}));
}

}  // namespace
