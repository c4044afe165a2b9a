/*
 * Reading one host directory: its names, sorted bytewise with their DOS
 * names, and the status of each entry, relative to the open directory. The
 * same code serves the walk's own reads and the readers that read ahead of
 * it; nothing here keeps state between calls but the working buffers.
 */
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drive.h"
#include "platform/dos/hidden_files.h"

namespace platform {

// The names of hidden that lie in the directory device and inode, appended to out.
void HiddenNamesIn(const HiddenHostFiles& hidden, dev_t device, ino_t inode,
                   std::vector<std::string_view>& out);

// The working buffers of directory reads, kept from one read to the next.
class NameReadBuffers {
 public:
  // Directories up to this many entries leave their working buffers for the next.
  static constexpr std::size_t kMaxReusedEntries = 16384;

  DosNameMaker maker;
  std::vector<DosNameCode> dos_name_codes;
  std::vector<char> dirents;

  // Gives the buffers back after a directory of count entries, when it was very large.
  void ReleaseAfter(std::size_t count);
};

// Reads the names of the directory open for reading as read_fd, leaving out
// hidden_here: sorted bytewise, with their DOS names and the index by DOS
// name. False (names empty, errno_out set) when it cannot be read whole, or
// when its names with the DOS names and a status for each would take more
// than max_bytes (EFBIG).
bool ReadHostNames(int read_fd, const std::vector<std::string_view>& hidden_here,
                   NameReadBuffers& buffers, DirectoryNames& names, int& errno_out,
                   std::size_t max_bytes = SIZE_MAX);

// What a directory search gives of one host entry, looked at once.
struct HostEntryStatus {
  std::int64_t modified_seconds = 0;
  std::uint64_t size = 0;
  std::uint8_t attr = 0;  // the DOS attribute byte
  bool present = false;   // false: it went away before it could be looked at
};

// The status of entry i of names in the directory open as dir_fd, not following links.
HostEntryStatus StatHostEntry(int dir_fd, const DirectoryNames& names, std::size_t i);

// The DOS attribute byte of a host entry.
std::uint8_t DosAttributes(std::string_view host_name, const struct stat& entry_stat);

// The packed DOS date (high word) and time (low word) of a host time in local
// time, 1 January 1980 00:00 before 1980 and 31 December 2107 23:58 after 2107.
std::uint32_t PackDosDateTime(std::time_t time);

// PackDosDateTime with the times packed last remembered, as the files of a
// directory often share their times; they are forgotten when TZ changes.
class PackedTimes {
 public:
  // Forgets the times packed when TZ is not what it was at the last call.
  void NoteTimeZone();
  std::uint32_t Pack(std::time_t time);

 private:
  struct Slot {
    std::time_t time = 0;
    std::uint32_t packed = 0;
    bool used = false;
  };
  std::array<Slot, 256> slots_{};
  std::string zone_;
  bool zone_set_ = false;
};

// Fills entry, whose name is set, with the DOS data of a host entry that
// is present, its time packed by times when given; an entry that went away
// gets an empty name.
void FillFoundEntry(const HostEntryStatus& status, FoundEntry& entry,
                    PackedTimes* times = nullptr);

}  // namespace platform
