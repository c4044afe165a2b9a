/*
 * Disk images inside archives (zip, 7z, and a single image compressed with
 * gzip, xz or bzip2), read through libarchive in a decoder child that
 * walks the archive and hands back each member's bytes over a pipe;
 * an archive's child stays, standing where its last image was taken out. Each member is told by its
 * first bytes; the members that are disk images (FAT disks, sector images,
 * ISO 9660) are the archive's images, in the archive's order, a hard disk's
with its FAT partitions (its extended boot records read forward). A member is
 * taken out whole before it is read: into memory when it is a floppy's,
 * else into a temporary file without a name (gone with the program).
 * Bounded: a FAT floppy may hold at most 2.88 MB, a sector image file
 * 16 MB, any other disk kLargestArchivedDiskBytes, whatever the archive
 * claims, and a member that claims or grows past its bound is refused.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/images/image_files.h"

namespace platform {

inline constexpr std::uint64_t kLargestArchivedDiskBytes = 4ull << 30;

// One disk image inside an archive.
struct ArchiveImage {
  std::string name;         // its path inside the archive (UTF-8 where the archive tells it)
  std::uint64_t bytes = 0;  // its size as the archive gives it
  std::string kind;         // "FAT", "ImageDisk", "TeleDisk", "ISO 9660" ...
  // Of a hard disk with an MBR: its FAT partitions, as FatPartitions
  // numbers them (1-4, then its logical drives from 5); empty for the rest.
  std::vector<int> partitions = {};
};

// Appends the disk images inside the archive at path to images, and the
// names of its encrypted members (left out) to encrypted when given; false
// with reason when the archive cannot be read to its end.
bool ListArchiveImages(const std::string& path, std::vector<ArchiveImage>& images,
                       std::string& reason, std::vector<std::string>* encrypted = nullptr);

// Opens the image named name (as ListArchiveImages gives it) inside the
// archive at path as a drive; partition as FatImage::Open takes it.
ImageOpening OpenArchiveImage(const std::string& path, const std::string& name, int partition);

// Opens the first image of the archive at path (kind names the archive's
// form: "zip", "7z" ...); the notice names the others.
ImageOpening OpenFirstArchiveImage(const std::string& path, const std::string& kind, int partition);

// The names of an archive's encrypted members, for a message: "a.img, b.img".
std::string EncryptedList(const std::vector<std::string>& names);

}  // namespace platform
