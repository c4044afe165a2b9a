/*
 * A host directory as a DOS volume. Every directory is opened relative to
 * the descriptor of the one above it, without following links, so nothing
 * outside the root is ever reached whatever changes under it: symbolic links
 * are entries of their own, and a directory on another file system below the
 * root lists as empty. A search makes one open and one read of its
 * directory and one status call per entry, relative to the open directory.
 */
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drive.h"

namespace platform {

// A host file left out of every directory listing (the printer's): the
// directory holding it and its name there.
struct HiddenHostFile {
  bool valid = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
};

// The hidden file for the host path of a file that may not exist yet; not
// valid when its directory does not exist.
HiddenHostFile HiddenHostFileAt(const std::string& path);
using HiddenHostFiles = std::vector<HiddenHostFile>;

// The names of recently read host directories, keyed by device, inode,
// change times and size, so that a change of directory by full path reads
// no directory again. Bounded by the bytes the names take, not by the
// number of directories; the directory read last is always kept.
class NameCache {
 public:
  static constexpr std::size_t kMaxKeptBytes = std::size_t{2} << 20;
  // Directories up to this many entries leave their working buffers for the next.
  static constexpr std::size_t kMaxReusedEntries = 16384;

  // The names of the directory open as dir_fd, whose fstat is dir_stat: read
  // from the host when fresh or not kept, else the kept names; an empty list
  // for a directory on another file system (foreign). Null when the
  // directory cannot be read (errno_out says why). Valid until the next call.
  const DirectoryNames* Names(int dir_fd, const struct stat& dir_stat, bool foreign, bool fresh,
                              const HiddenHostFiles& hidden, int& errno_out);

  // The bytes the kept names take.
  std::size_t KeptBytes() const { return kept_bytes_; }

 private:
  struct Kept {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    off_t size = 0;
    std::uint64_t last_use = 0;
    DirectoryNames names;
  };
  bool Read(int dir_fd, const struct stat& dir_stat, const HiddenHostFiles& hidden, Kept& kept,
            int& errno_out);
  // The names used longest ago, other than keep.
  Kept* Oldest(const Kept* keep);
  void Evict(const Kept* keep);

  std::vector<std::unique_ptr<Kept>> kept_;
  DirectoryNames empty_;
  DosNameMaker maker_;
  std::vector<std::string_view> views_;
  std::vector<std::string_view> hidden_here_;
  std::uint64_t use_clock_ = 0;
  std::size_t kept_bytes_ = 0;
};

// A host directory that is a drive's volume.
class HostDrive : public Drive {
 public:
  // The volume at root; the files of hidden (which must outlive the drive),
  // as they are at each read, are left out of its listings.
  explicit HostDrive(std::string root, const HiddenHostFiles* hidden = nullptr);

  const std::string& Root() const { return root_; }
  const std::string* HostRoot() const override { return &root_; }

  // The host path of the directory at path.
  std::string HostPath(const VolumePath& path) const;

  DirectoryPtr OpenRoot() override;
  std::uint32_t LabelTime(const Directory& root) override;
  const DirectoryNames* Names(const Directory& dir, bool fresh) override;
  DirectoryPtr OpenSubdirectory(const Directory& dir, const DirectoryNames& names,
                                std::size_t index) override;
  int ReadEntries(const Directory& dir, const Directory* parent, const EntryFilter& wanted,
                  std::vector<FoundEntry>& out) override;
  std::string Describe(const VolumePath& path) const override { return HostPath(path); }
  // What a record of the run asks (host_contents.cpp): the file system's
  // size and free space; an entry's host name; a regular file's bytes, read
  // once without following a link.
  VolumeIdentity Identity() override;
  EntryDetails Details(const Directory& dir, std::string_view dos_name) override;
  ContentResult ReadContents(const Directory& dir, std::string_view dos_name,
                             const ContentSink& sink) override;

  // The names kept from recent reads.
  const NameCache& KeptNames() const { return names_; }

  // Stands another device in for the root's, so tests can see mount points.
  void SetRootDevice(dev_t device) { root_device_ = device; }

  // Runs just before a subdirectory is opened, with its host name, so tests
  // can change the tree at that moment.
  std::function<void(std::string_view host_name)> before_open;

 private:
  std::string root_;
  dev_t root_device_ = 0;
  // The names of dir and its status (fresh: read again); null when it cannot
  // be looked at or read (read_errno says why when it could not be read).
  const DirectoryNames* NamesWithStat(const Directory& dir, bool fresh, struct stat& dir_stat,
                                      int& read_errno);
  const HiddenHostFiles& Hidden() const {
    static const HiddenHostFiles none;
    return hidden_ != nullptr ? *hidden_ : none;
  }

  const HiddenHostFiles* hidden_;
  NameCache names_;
};

// The descriptor (opened O_PATH) of a directory a HostDrive opened.
int HostDirectoryFd(const Directory& dir);

// The packed DOS date (high word) and time (low word) of a host time in local
// time, 1 January 1980 00:00 before 1980 and 31 December 2107 23:58 after 2107.
std::uint32_t PackDosDateTime(std::time_t time);

// The DOS attribute byte of a host entry.
std::uint8_t DosAttributes(std::string_view host_name, const struct stat& entry_stat);

// Fills entry with the DOS data of a host entry.
void FillFoundEntry(std::string_view host_name, const DosName& dos_name,
                    const struct stat& entry_stat, FoundEntry& entry);

}  // namespace platform
