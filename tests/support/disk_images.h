/*
 * Test support: FAT disk images made by the real tools (mtools: mformat,
 * mmd, mcopy, mattrib, mdel, mlabel, mshowfat, mdir, mpartition; dosfstools: mkfs.fat)
 * in a HostTree's temporary folder (the tools' own files go to a scratch
 * folder of their own, so the tree holds only the images).
 *
 *   testing_support::HostTree tree;
 *   ImageContent content;
 *   content.label = "MYDISK";
 *   content.directories = {"SUB"};
 *   content.files = {{"SUB/A.TXT", "hello", Utc(1999, 12, 31, 23, 59, 58), "+h +r"}};
 *   std::string floppy = MakeFloppy(tree, "a.img", 1440, content);
 *   std::string disk = MakeHardDisk(tree, "hd.img", 100000,
 *                                   {{0x06, 2048, 40960, 16, content}});
 *   AddToImage(disk, more, 2048 * 512);  // more on partition 1
 *
 * The tools run with TZ=UTC (so an image stores a file's UTC time as its
 * DOS time), MTOOLS_SKIP_CHECK=1 and an MTOOLSRC of their own, so no
 * user configuration takes part. Any failure throws std::runtime_error with
 * the command and its output.
 */
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/host_tree.h"

namespace testing_support {

// A file to copy onto an image with mcopy -m.
struct ImageFile {
  std::string path;        // on the image, "/" between steps: "SUB/A.TXT", "Long name.text"
  std::string content;     // its bytes
  std::time_t time = 0;    // modification time, stored as UTC; 0 leaves it at now
  std::string attributes;  // mattrib changes, "+h +s +r -a"; empty for none
};

// What goes onto a volume, in this order: label (when formatting),
// directories, files, then the deletions.
struct ImageContent {
  std::string label;                     // empty: no label
  std::vector<std::string> directories;  // made with mmd, parents first: "SUB", "SUB/DEEP"
  std::vector<ImageFile> files;
  std::vector<std::string> deleted;  // removed with mdel (files) after the copies
};

// One primary MBR partition of a hard-disk image.
struct ImagePartition {
  int type = 0x06;  // the MBR type code: 06h FAT16, 0Ch FAT32, 83h Linux ...
  std::uint32_t start_sector = 0;
  std::uint32_t sectors = 0;
  int fat_bits = 0;  // 16 or 32 formats it with mkfs.fat; 0 leaves it unformatted
  ImageContent content;
};

// Makes tree.Path(name), a floppy of size_kb (160, 180, 320, 360, 720,
// 1200, 1440, 2880) formatted FAT12 by mformat, with content. Its path.
std::string MakeFloppy(HostTree& tree, const std::string& name, int size_kb,
                       const ImageContent& content = {});

// Makes tree.Path(name), a floppy of tracks, heads and sectors a track
// (DMF: 80 or 82 tracks, 2 heads, 21 sectors) formatted by mformat. Its path.
std::string MakeFloppyGeometry(HostTree& tree, const std::string& name, int tracks, int heads,
                               int sectors, const ImageContent& content = {});

// Makes tree.Path(name), an unpartitioned disk of size_mb formatted by
// mkfs.fat with fat_bits 12, 16 or 32 (one sector per cluster), with content.
std::string MakeFatDisk(HostTree& tree, const std::string& name, int fat_bits, int size_mb,
                        const ImageContent& content = {});

// Makes tree.Path(name), a hard disk of total_sectors 512-byte sectors with
// an MBR (mpartition) holding partitions 1, 2, ... in order, each formatted
// by mkfs.fat --offset when fat_bits is set. Its path.
std::string MakeHardDisk(HostTree& tree, const std::string& name, std::uint32_t total_sectors,
                         const std::vector<ImagePartition>& partitions);

// The MBR disk every partition test reads, tree.Path(name) of 120,000
// sectors: 1 Linux (83h, unformatted), 2 FAT16 labelled PARTTWO holding
// TWO.TXT, 3 hidden FAT32 (1Ch) labelled PARTTHREE holding the folder
// DIR3, 4 empty. Its path.
std::string MakePartitionedDisk(HostTree& tree, const std::string& name);

// Puts content (without its label) on the FAT volume at byte offset of image.
void AddToImage(const std::string& image, const ImageContent& content, std::uint64_t offset = 0);

// Gives the FAT volume at byte offset of image the label (mlabel: the root's
// entry and the BPB's copy); an empty label clears both.
void LabelImage(const std::string& image, const std::string& label, std::uint64_t offset = 0);

// The cluster numbers of a file or directory on the image, in chain order (mshowfat).
std::vector<std::uint32_t> ImageClusters(const std::string& image, const std::string& dos_path,
                                         std::uint64_t offset = 0);

// The bytes of the file at dos_path on the image, as mcopy -n copies them out.
std::vector<std::uint8_t> ImageFileBytes(const std::string& image, const std::string& dos_path,
                                         std::uint64_t offset = 0);

// What mdir says of the volume: "N bytes free" as a number.
std::uint64_t ImageFreeBytes(const std::string& image, std::uint64_t offset = 0);

// Runs one of the image tools (dsktrans, zip, 7z, genisoimage, isoinfo,
// mkfs.ext2 ...) with the tools' fixed environment; its output.
std::string RunImageTool(const std::vector<std::string>& argv);

// Writes the raw image raw as out in libdsk's format type ("imd", "tele",
// "copyqm"), with dsktrans. Its path.
std::string ConvertImage(const std::string& raw, const std::string& out, const std::string& type);

// Marks the sector numbered sector_id on cylinder and head of the
// ImageDisk file at path as read with a data error (its record type 1-4
// becomes 5-8). Throws when there is no such sector.
void MarkImdSectorBad(const std::string& path, int cylinder, int head, int sector_id);

// The bytes of a host file, and a patch of some of them.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void PatchFileBytes(const std::string& path, std::uint64_t offset,
                    const std::vector<std::uint8_t>& bytes);

}  // namespace testing_support
