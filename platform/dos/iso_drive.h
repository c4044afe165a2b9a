/*
 * A CD-ROM image (ISO 9660) as a DOS volume, as DOS saw a CD through its
 * CD-ROM extensions: the primary volume descriptor's directory records in
 * their order, each name without its ";1" version (and an alias where it
 * is no 8.3 name), the record's size and recording date and time as
 * stored, every entry read-only and hidden where the record hides its
 * existence; the volume identifier as the label. Read through libiso9660;
 * Rock Ridge names are the entries' long names.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/dos/drive.h"

namespace platform {

// The largest directory VORN reads on a CD: more than any CD-ROM holds.
inline constexpr std::uint32_t kLargestIsoDirectoryBytes = 16 * 1024 * 1024;

// Opens the ISO 9660 image that libiso9660 reaches at open_path, shown as
// shown_name (the image file, or the archive and the name inside it), of
// image_bytes; keep_fd, when not -1, is a descriptor the drive holds open
// for as long as it lives (a temporary file open_path names). Null with
// reason when it cannot be read.
std::unique_ptr<Drive> OpenIsoDrive(const std::string& open_path, const std::string& shown_name,
                                    std::uint64_t image_bytes, int keep_fd, std::string& reason);

}  // namespace platform
