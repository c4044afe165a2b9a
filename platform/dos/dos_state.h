/*
 * The DOS side's state: the 26 drive letters (which exist, their volumes and
 * labels, each one's current directory), the current drive, the searches in
 * progress, the recently read directory names and the program's arguments.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bounded_string.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_drive.h"

namespace platform {

struct DriveState {
  bool exists = false;              // A: and B: always; others when mapped
  std::optional<HostDrive> volume;  // none: a floppy drive without a disk
  std::optional<BoundedString<11>> label;
  VolumePath current;  // the current directory, from the root
};

// The state of one directory search; entries are gathered at its start.
struct SearchSlot {
  bool in_use = false;
  const SearchRec* owner = nullptr;  // the record that started it
  std::vector<FoundEntry> entries;
  std::size_t next = 0;
};

struct DosState {
  char current_drive = 'C';
  std::array<DriveState, 26> drives;
  std::vector<SearchSlot> searches;
  NameCache names;
  std::vector<std::string> params;  // ParamStr(1..), code page 437
};

}  // namespace platform
