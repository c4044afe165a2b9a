/*
 * Opening a disk image file as a drive, whatever holds it: its kind is told
 * by its first bytes (a raw FAT disk, a sector image through libdsk, an
 * archive through libarchive, an ISO 9660 CD-ROM image through libiso9660),
 * and a file that is none of them is refused with words that name what it
 * is where that is known.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/drive.h"

namespace platform {

// What opening an image gave: a drive, or the reason there is none.
struct ImageOpening {
  std::unique_ptr<Drive> drive;
  // Without a drive: what follows "FILE: " in the refusal ("not a FAT disk
  // image (no boot sector signature)", "an HFE flux image; convert it ...").
  std::string reason;
  // Beside a drive, what the user should know (the other images of an
  // archive); empty mostly.
  std::string notice;
};

// Opens the image file at path; partition as FatImage::Open takes it.
ImageOpening OpenImageFile(const std::string& path, int partition);

// An image's bytes taken out of a container: in memory, or in a temporary
// file open as fd (which the opening takes over); head holds its first
// bytes either way.
struct ImageData {
  std::vector<std::uint8_t> memory;
  int fd = -1;
  std::uint64_t bytes = 0;
  std::vector<std::uint8_t> head;
  std::string damage = {};  // what was wrong as it was taken out ("3019899 bytes, ..."); "" mostly
};

// Opens the image of data, shown as shown_name in messages and identity.
ImageOpening OpenImageData(ImageData data, const std::string& shown_name, int partition);

// Keeps a drive opened while the command line was checked, so the image is
// opened only once; TakeOpenedImage hands it over (or null) for the same
// path and partition.
void KeepOpenedImage(const std::string& path, int partition, std::unique_ptr<Drive> drive);
std::unique_ptr<Drive> TakeOpenedImage(const std::string& path, int partition);

}  // namespace platform
