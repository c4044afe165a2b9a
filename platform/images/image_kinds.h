/*
 * What an image file is, told once by its bytes (never by its name): a FAT
 * disk, a sector image that libdsk reads, a CFI image, a CD-ROM image, an
 * archive, a known format or file system VORN cannot read (with the words
 * that name it and say what to do), or nothing known. Every opening and the
 * box list take the kind from TellImageKind and nowhere else.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/images/fat_image.h"

namespace platform {

enum class ImageFormat {
  Fat,              // a FAT volume or an MBR disk with a FAT partition, by its boot sector
  Libdsk,           // a sector image told by its magic: libdsk_driver reads it
  Cfi,              // tracks framed as a CFI image's (CFI has no magic): libdsk reads it
  Iso9660,          // a CD-ROM image
  Archive,          // zip, 7z, or a compressed single file
  Refused,          // a known image format that is not readable: refusal says what it is
  OtherFileSystem,  // a disk of a file system or layout other than FAT: refusal says which
  Unknown,          // none of these: read as FAT, whose reader says why it is not one
};

struct ImageKind {
  ImageFormat format = ImageFormat::Unknown;
  std::string name;           // "ImageDisk", "TeleDisk", "zip", "raw" ...
  std::string libdsk_driver;  // "imd", "tele", "copyqm", "cfi" ...
  std::string refusal;        // "an HFE flux image; convert it to a sector image first"
  FatDiskStart fat_start = FatDiskStart::None;  // of a Fat kind: a floppy or a disk
};

// The bytes TellImageKind looks at: the start of the file.
inline constexpr std::size_t kImageHeadBytes = 64 * 1024;

// Reads bytes at offset of the file being told into buffer; false when
// they cannot all be read.
using ImageByteReader =
    std::function<bool(std::uint64_t offset, std::uint8_t* buffer, std::size_t bytes)>;

// The kind of a file of file_bytes from head, its first bytes (at least
// 34 KB of it, up to kImageHeadBytes, when it is that long), in this order:
// a magic (sector images, archives, refused formats), a FAT boot sector or
// MBR, an ISO 9660 volume descriptor, another file system's marks, and,
// when read is given, a CFI image's framing through the whole file.
ImageKind TellImageKind(std::span<const std::uint8_t> head, std::uint64_t file_bytes,
                        const ImageByteReader& read = {});

// Whether a file of bytes has the size of a PC floppy (160 KB to 2.88 MB, DMF).
bool IsFloppyImageSize(std::uint64_t bytes);

// What a file found in a folder is, by its bytes.
enum class FileKind {
  DiskImage,  // a disk image VORN reads, or one of a kind it knows and cannot read
  Archive,    // an archive or a compressed file, which may hold images
  Other,      // none of these (a text, a picture ...)
};

// What a file of file_bytes whose kind is kind is in a folder: an Unknown
// one of a floppy's size is a disk image, an empty one is Other.
FileKind FileKindOf(const ImageKind& kind, std::uint64_t file_bytes);

}  // namespace platform
