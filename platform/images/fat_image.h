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
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/images/sector_source.h"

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
  // Byte 0Ch as Windows NT and mtools write it: which part of the 8.3 name
  // a copy has in lower case (kLowerCaseBase, kLowerCaseExtension).
  std::uint8_t name_case = 0;
};

inline constexpr std::uint8_t kLowerCaseBase = 0x08;
inline constexpr std::uint8_t kLowerCaseExtension = 0x10;

// A directory entry with what a directory search leaves out: deleted
// entries (their first byte E5h as stored) and the VFAT long name.
struct FatDirRecord {
  FatDirEntry entry;
  bool deleted = false;
  // UTF-8, from the long-name entries just before the entry whose checksum
  // fits its 8.3 name; empty when there are none.
  std::string long_name;
};

// What the boot sector tells of the volume beside its layout.
struct FatBootFields {
  std::string oem_name;                 // bytes 3-10 as stored; empty without a BPB
  std::string boot_label;               // the extended BPB's 11 bytes as stored; empty without one
  std::optional<std::uint32_t> serial;  // from the extended BPB
  std::uint64_t volume_bytes = 0;       // the BPB's total sectors in bytes
  int partition = 0;                    // the MBR partition the volume is; 0 for none
  std::uint64_t image_bytes = 0;        // the whole image
};

// How reading a file's cluster chain went.
struct FatFileRead {
  bool whole = false;
  std::string reason;  // why not, when not whole
};

// Takes a file's bytes in order, a run at a time.
using FatByteSink = std::function<void(const std::uint8_t* data, std::size_t bytes)>;

class FatImage {
 public:
  virtual ~FatImage() = default;

  // Opens the image file at path: with partition 0 a floppy or hard-disk
  // image without partitions, or the first FAT partition of an MBR disk;
  // with partition N that partition (1-4 the MBR's entries, 5 and on the
  // logical drives of its extended partition in chain order). Null when the file is not a
  // FAT image, with reason saying why ("no boot sector signature",
  // "impossible BPB: 0 bytes per sector", "truncated before its root
  // directory", "empty file", "partition 2 is not FAT (type 83h)", ...).
  // A regular file or a block device; anything else is refused.
  static std::unique_ptr<FatImage> Open(const std::string& path, int partition,
                                        std::string& reason);
  // The same over the sectors of source.
  static std::unique_ptr<FatImage> Open(std::unique_ptr<SectorSource> source, int partition,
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
  // root's volume-label entry, as DOS finds it; empty when there is none
  // (the boot sector's copy is in BootFields).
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

  // The boot sector's fields.
  virtual FatBootFields BootFields() const { return {}; }

  // The bytes of a cluster, and the clusters the FAT marks free.
  virtual std::uint64_t ClusterBytes() const { return 0; }
  virtual std::uint32_t FreeClusters() const { return 0; }

  // Reads the directory as ReadDirectory does, but with the deleted entries
  // and each entry's long name; long-name entries themselves are left out.
  virtual bool ReadDirectoryRecords(std::uint32_t /*first_cluster*/,
                                    std::vector<FatDirRecord>& records) const {
    records.clear();
    return false;
  }

  // Hands the size bytes of the file whose chain starts at first_cluster to
  // sink, a run of clusters at a time. The chain is damaged when it ends,
  // meets a free, reserved or bad cluster or leaves the data area or the
  // image before size is reached; with claim, also when a cluster is one a
  // file read before or a directory read so far already uses (cross-linked)
  // or this file's own (a loop), and the clusters read are claimed. Nothing
  // more is handed after damage.
  virtual FatFileRead ReadFile(std::uint32_t /*first_cluster*/, std::uint32_t /*size*/,
                               bool /*claim*/, const FatByteSink& /*sink*/) {
    return {false, "the image gives no file contents"};
  }

  // Where the file whose chain starts at first_cluster lies on a sector
  // that the source marks bad or missing ("bad sector 40 in cluster 9"),
  // or a FAT sector of its chain that cannot be read; "" when there is none.
  // Reads no data.
  virtual std::string SectorDamage(std::uint32_t /*first_cluster*/, std::uint32_t /*size*/) const {
    return "";
  }

  // What holds the sectors: "raw", "ImageDisk" ...
  virtual std::string SourceKind() const { return "raw"; }

  // What is wrong with the volume as a whole, found when it was opened: an
  // image shorter than its boot sector claims, sectors missing from a
  // sector image, FAT copies that differ ("; " between them); "" when
  // none. The volume is read as far as it goes all the same.
  virtual std::string Damage() const { return ""; }
};

// The damage of an image of image_bytes whose boot sector claims claimed_bytes.
std::string ShortImageDamage(std::uint64_t image_bytes, std::uint64_t claimed_bytes);

// The damage of a floppy image of image_bytes, more than a 2.88 MB floppy
// holds, read from its first 2.88 MB.
std::string OversizedFloppyDamage(std::uint64_t image_bytes);

// What the first bytes of a disk image say of it, before the image is
// whole (inside an archive): a FAT floppy (a BPB of at most 2.88 MB, or an
// old floppy's media byte), a FAT volume or MBR disk with a FAT or an
// extended partition, or neither.
enum class FatDiskStart { None, Floppy, Disk };
FatDiskStart ProbeFatDiskStart(std::span<const std::uint8_t> head, std::uint64_t image_bytes);

// The numbers of the FAT partitions of an MBR disk on source, as FatImage
// opens them (1-4, then its logical drives from 5); empty when the image
// is a volume of its own or has no partition table.
std::vector<int> FatPartitions(SectorSource& source);

// The raw image file or block device at path as a sector source; null
// with reason ("cannot open: ...", "not a regular file") when it cannot be.
std::unique_ptr<SectorSource> OpenRawImageFile(const std::string& path, std::string& reason);

}  // namespace platform
