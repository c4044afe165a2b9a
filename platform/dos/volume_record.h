/*
 * What a drive kind knows beyond what a directory search delivers, for a
 * record of a run kept beside the program (the box's back matter, a
 * manifest): the volume's identity, an entry's long name and first
 * cluster, the deleted entries of a directory, and a file's contents.
 * Texts are UTF-8 unless they say code page 437.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/dos/dos.h"

namespace platform {

// Who a volume is, as far as its kind can tell.
struct VolumeIdentity {
  std::string label;       // as the label search finds it (code page 437); empty when none
  std::string boot_label;  // the boot sector's own label field, blanks cut (images)
  std::optional<std::uint32_t> serial;  // the volume serial: 0x1A2B3C4D is shown 1A2B-3C4D
  std::string oem_name;                 // the boot sector's OEM name, blanks cut (images)
  std::string file_system;              // "FAT12", "FAT16", "FAT32", "ISO 9660", "host"
  std::string format;                   // "1.44 MB", "DMF 1.68 MB", "hard disk, partition 1" ...
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;
  std::string image_file;  // the image's host path; empty for a host directory
  std::uint64_t image_bytes = 0;
  // The image's SHA-256 (hexadecimal) where no host file holds its bytes
  // (an image taken out of an archive); empty: the record sums image_file.
  std::string image_sha256;
  // What is wrong with the disk as a whole though it was read as far as it
  // goes ("the image ends after ..."); empty when it is whole.
  std::string damage;
};

// What the volume stores of an entry beside its DOS form.
struct EntryDetails {
  std::string long_name;  // the VFAT long name or the host name; empty when none or the same
  std::optional<std::uint32_t> first_cluster;  // on an image
};

// A deleted entry of a directory (E5h on an image), with what survives of it.
struct DeletedEntry {
  FoundEntry entry;  // its name with the lost first character shown as "?"
  std::uint32_t first_cluster = 0;
  std::string long_name;
};

// How reading a file's contents went.
enum class ContentState {
  Read,        // every byte, in order
  Damaged,     // the chain is broken or cross-linked, or a sector is bad
  NotRead,     // the file could not be opened or read (the host's reason)
  Unavailable  // the volume cannot give contents
};

struct ContentResult {
  ContentState state = ContentState::Unavailable;
  std::string reason;  // why, when not Read
};

// Takes a file's bytes in order, a run at a time.
using ContentSink = std::function<void(const std::uint8_t* data, std::size_t bytes)>;

}  // namespace platform
