/*
 * A host directory as a DOS volume: the host path of a directory named by its
 * steps from the volume root, the names of a directory read from the host and
 * kept for reuse, and the DOS entry data of a host entry. A volume never
 * reaches past itself: symbolic links are entries of their own, and a
 * directory on another file system below the root lists as empty.
 */
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"

namespace platform {

// One step of a directory path on a volume: the name DOS shows and the host's.
struct PathStep {
  DosName dos_name;
  std::string host_name;
};
using VolumePath = std::vector<PathStep>;

// The names of one host directory: host names in bytewise order, kept in one
// character buffer, each with its DOS name.
class DirectoryNames {
 public:
  std::size_t Count() const { return refs_.size(); }
  std::string_view HostName(std::size_t i) const {
    return std::string_view(chars_).substr(refs_[i].offset, refs_[i].length);
  }
  const DosName& DosNameOf(std::size_t i) const { return dos_names_[i]; }
  // The index of the entry whose DOS name is name (upper case), or Count().
  std::size_t FindDosName(std::string_view name) const;

 private:
  friend class NameCache;
  struct NameRef {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  void Clear();

  bool valid_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  timespec modified_{};
  timespec changed_{};
  off_t size_ = 0;
  std::uint64_t last_use_ = 0;
  std::string chars_;
  std::vector<NameRef> refs_;
  std::vector<DosName> dos_names_;
  std::vector<std::uint32_t> by_dos_name_;  // indexes sorted by DOS name
};

// The names of recently read directories, keyed by device, inode and change
// times, so that a change of directory by full path does not read every
// directory on the way again. Buffers are reused from directory to directory.
class NameCache {
 public:
  // The names of the directory open as dir_fd, whose fstat is dir_stat: read
  // from the host when fresh is set or when not cached, else the kept names.
  // An empty list for a directory on another file system (foreign). Null
  // when the directory cannot be read (errno_out says why). The result stays
  // valid until the next call.
  const DirectoryNames* Names(int dir_fd, const struct stat& dir_stat, bool foreign, bool fresh,
                              int& errno_out);

 private:
  static constexpr std::size_t kTables = 40;  // deeper than any 64-character DOS path
  std::array<DirectoryNames, kTables> tables_;
  DirectoryNames empty_;
  DosNameMaker maker_;
  std::vector<std::string_view> views_;
  std::uint64_t use_clock_ = 0;
};

// A host directory that is a drive's volume.
class HostDrive {
 public:
  explicit HostDrive(std::string root);

  // True when the root is a directory that could be reached at start-up.
  bool Ready() const { return ready_; }
  const std::string& Root() const { return root_; }

  // The host path of the directory at path.
  std::string HostPath(const VolumePath& path) const;

  // Opens the directory at path for lookups only (O_PATH); -1 on failure.
  int OpenDirectory(const VolumePath& path) const;

  // True when a directory below the root with dir_stat is a mount point of
  // another file system, or lies below one.
  bool IsForeign(const struct stat& dir_stat, bool is_root) const {
    return !is_root && dir_stat.st_dev != root_device_;
  }

  // Stands another device in for the root's, so tests can see mount points.
  void SetRootDevice(dev_t device) { root_device_ = device; }

 private:
  std::string root_;
  dev_t root_device_ = 0;
  bool ready_ = false;
};

// The packed DOS date (high word) and time (low word) of a host time in local
// time, 1 January 1980 00:00 before 1980 and 31 December 2107 23:58 after 2107.
std::uint32_t PackDosDateTime(std::time_t time);

// The DOS attribute byte of a host entry.
std::uint8_t DosAttributes(std::string_view host_name, const struct stat& entry_stat);

// Fills entry with the DOS data of a host entry.
void FillFoundEntry(std::string_view host_name, const DosName& dos_name,
                    const struct stat& entry_stat, FoundEntry& entry);

}  // namespace platform
