/*
 * A CD-ROM image (ISO 9660) as a DOS volume, as DOS saw a CD through its
 * CD-ROM extensions: the primary volume descriptor's directory records in
 * their order, each name without its ";1" version (and an alias where it
 * is no 8.3 name), the record's size and recording date and time as
 * stored, every entry read-only and hidden where the record hides its
 * existence; the volume identifier as the label. Each entry's long name is
 * the Rock Ridge name of its own record, else the Joliet name of its
 * counterpart in the Joliet tree (of its extent and size, its name likest).
 *
 * The CD's structure is read by libiso9660 in a decoder child, which walks
 * every directory once and answers in frames:
 *   'V' root extent, root bytes, volume blocks (64 bits), label time, volume id
 *   'D' a directory: its extent, its bytes, whether it was read whole, a
 *       count and that many records (stored name, flags, packed DOS time,
 *       extent, bytes, Rock Ridge name, Joliet name; names as a 32-bit
 *       length and bytes)
 *   'E' the count of directories sent
 *   'R' a refusal: its words
 * A file's data are read by VORN from the image's bytes, with no decoder.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/drive.h"

namespace platform {

// The largest directory VORN reads on a CD: more than any CD-ROM holds.
inline constexpr std::uint32_t kLargestIsoDirectoryBytes = 16 * 1024 * 1024;

// One directory record as the child hands it back.
struct CdRecord {
  std::string name;  // as stored, ";1" and all; "." and ".." for 00h and 01h
  std::uint8_t flags = 0;
  std::uint32_t time = 0;  // packed DOS date and time
  std::uint32_t extent = 0;
  std::uint32_t bytes = 0;
  std::string rock_ridge_name;  // empty when none
  std::string joliet_name;      // empty when none
};

// A directory's records, or none where it could not be read whole.
struct CdListing {
  bool whole = false;
  std::uint32_t bytes = 0;
  std::vector<CdRecord> records;
};

// A CD's structure as its child answered it.
struct CdVolume {
  std::uint32_t root_extent = 0;
  std::uint32_t root_bytes = 0;
  std::uint64_t volume_blocks = 0;
  std::uint32_t label_time = 0;
  std::string volume_id;
  std::map<std::uint32_t, CdListing> directories;  // by extent
};

// Takes apart a CD's child's answer, every count and size checked: true
// with volume, or false with reason (the child's refusal, or what was
// wrong with the answer, in which case nonsense is set).
bool ParseCdAnswer(std::span<const std::uint8_t> answer, CdVolume& volume, std::string& reason,
                    bool& nonsense);

// Opens the ISO 9660 image at open_path (read-only), shown as shown_name
// (the image file, or the archive and the name inside it), of image_bytes;
// keep_fd, when not -1, is a descriptor of the file open_path names, closed
// here. Null with reason when it cannot be read.
std::unique_ptr<Drive> OpenIsoDrive(const std::string& open_path, const std::string& shown_name,
                                    std::uint64_t image_bytes, int keep_fd, std::string& reason);

}  // namespace platform
