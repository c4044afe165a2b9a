/*
 * What an image file is, told by its first bytes (never by its name): a
 * raw disk, a sector image that libdsk reads, an archive, or a format VORN
 * cannot read, with the words that name it and say what to do.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

enum class ImageFormat {
  Raw,      // a FAT volume or an MBR disk, or nothing known: tried as FAT
  Libdsk,   // a sector image: libdsk_driver reads it
  Archive,  // zip, 7z, or a compressed single file
  Refused,  // known, and not readable: refusal says what it is
};

struct ImageKind {
  ImageFormat format = ImageFormat::Raw;
  std::string name;           // "ImageDisk", "TeleDisk", "zip" ...
  std::string libdsk_driver;  // "imd", "tele", "copyqm" ...
  std::string refusal;        // "an HFE flux image; convert it to a sector image first"
};

// The bytes DetectImageKind and RefusalAfterFat look at: the start of the file.
inline constexpr std::size_t kImageHeadBytes = 64 * 1024;

// The kind of a file from head, its first bytes (at most kImageHeadBytes),
// and its size.
ImageKind DetectImageKind(std::span<const std::uint8_t> head, std::uint64_t file_bytes);

// For a file the FAT reader refused: what it is when its bytes tell a known
// file system or disk layout ("an NTFS volume ..."), else "".
std::string RefusalAfterFat(std::span<const std::uint8_t> head);

// Whether bytes, a whole file, are framed as a CFI image: tracks of a
// 16-bit length and as many bytes, ending with the file (CFI has no magic).
bool LooksLikeCfi(std::span<const std::uint8_t> bytes);

// Whether head starts an ISO 9660 image (its volume descriptor at 32 KB).
bool LooksLikeIso9660(std::span<const std::uint8_t> head);

// Whether a file of bytes has the size of a PC floppy (160 KB to 2.88 MB, DMF).
bool IsFloppyImageSize(std::uint64_t bytes);

// What a file found in a folder is, by its bytes.
enum class FileKind {
  DiskImage,  // a disk image VORN reads, or one of a kind it knows and cannot read
  Archive,    // an archive or a compressed file, which may hold images
  Other,      // none of these (a text, a picture ...)
};

// The kind of a file from head, its first bytes (at least 34 KB of it when
// it is that long), and its size: a raw FAT disk by a sane boot sector, an
// MBR with a FAT partition or a floppy's size; a sector image; an ISO 9660
// image; a file system or layout RefusalAfterFat or DetectImageKind knows.
// CFI images, which have no magic, come out Other.
FileKind TellFileKind(std::span<const std::uint8_t> head, std::uint64_t file_bytes);

}  // namespace platform
