/*
 * A FAT12, FAT16 or FAT32 disk image, read only, the way DOS reads a disk:
 * the boot sector and its BPB (or, on the oldest floppies, the media
 * descriptor alone), the file allocation table read once, the fixed root
 * directory region or FAT32's root cluster chain, cluster chains and the
 * 32-byte directory entries. Every offset is checked against the image and
 * every chain is bounded, so a damaged or hostile image ends a read early,
 * never outside the image and never in a loop.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One live 32-byte directory entry as it is stored on the disk.
struct FatDirEntry {
  // 8 + 3 bytes, blank-padded as stored; a stored first byte 05h comes back as E5h.
  std::array<char, 11> name{};
  std::uint8_t attr = 0;   // the stored attribute byte
  std::uint16_t time = 0;  // packed DOS time
  std::uint16_t date = 0;  // packed DOS date
  std::uint32_t size = 0;
  // With FAT32's high word; 0 for an empty file or for ".." to the root.
  std::uint32_t first_cluster = 0;
};

class FatImage {
 public:
  virtual ~FatImage() = default;

  // Opens the image file at path: with partition 0 a floppy or hard-disk
  // image without partitions, or the first FAT partition of an MBR disk;
  // with partition N (1-4) that MBR partition. Null when the file is not a
  // FAT image, with reason saying why ("no boot sector signature",
  // "impossible BPB: 0 bytes per sector", "truncated before its root
  // directory", "empty file", "partition 2 is not FAT (type 83h)", ...).
  // A regular file or a block device; anything else is refused.
  static std::unique_ptr<FatImage> Open(const std::string& path, int partition,
                                        std::string& reason);

  // 12, 16 or 32.
  virtual int FatBits() const = 0;

  // The number of data clusters, 2 to ClusterCount() + 1, that the FAT maps.
  virtual std::uint32_t ClusterCount() const = 0;

  // The first cluster of the root directory: FAT32's root cluster, 0 for
  // the fixed root region of FAT12 and FAT16.
  virtual std::uint32_t RootCluster() const = 0;

  // The first cluster of the directory that an entry's first_cluster of 0
  // names: the root (so ".." of a directory in the root leads there).
  std::uint32_t DirectoryCluster(std::uint32_t first_cluster) const {
    return first_cluster == 0 ? RootCluster() : first_cluster;
  }

  // The volume label, 11 bytes as stored with trailing blanks removed: the
  // root's volume-label entry, else the BPB's label (not "NO NAME"), else
  // empty.
  virtual std::string Label() const = 0;

  // Reads the directory whose first cluster is first_cluster (0 or
  // RootCluster() for the root) into entries (cleared first), in disk
  // order: every live entry, "." and ".." and the volume label included;
  // deleted entries (E5h) and long-name entries (attribute 0Fh) are left
  // out; the first entry starting with 00h ends the directory. True when
  // the directory was read whole; false when damage ended it (a chain that
  // leaves the data area, meets a free or bad cluster, or loops; a cluster
  // beyond the image; more than 65536 entries, the most DOS can search),
  // with the entries before the damage kept.
  virtual bool ReadDirectory(std::uint32_t first_cluster,
                             std::vector<FatDirEntry>& entries) const = 0;
};

}  // namespace platform
