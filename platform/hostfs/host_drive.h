/*
 * A host directory as a DOS volume. Every directory is opened relative to
 * the descriptor of the one above it, without following links, so nothing
 * outside the root is ever reached whatever changes under it: symbolic links
 * are entries of their own, and a directory on another file system below the
 * root lists as empty. A search makes one open and one read of its
 * directory and one status call per entry, relative to the open directory;
 * with more than one thread, the directories the walk will visit next are
 * read ahead of it (read_ahead.h), and the walk takes what they found.
 */
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drive.h"
#include "platform/hostfs/contents_ahead.h"
#include "platform/hostfs/host_names.h"
#include "platform/hostfs/name_cache.h"
#include "platform/hostfs/read_ahead.h"

namespace platform {

class HostEntryStream;

// Where a search looks: its directory's descriptor, the directories above
// it, its DOS path, and whether it is on another file system than the root.
struct SearchedDirectory {
  HostFdPtr fd;
  DirectoryChainPtr chain;
  std::string dos_path;
  bool foreign = false;
};

// A host directory that is a drive's volume.
class HostDrive : public Drive {
 public:
  // The volume at root; the files of hidden (which must outlive the drive),
  // as they are at each read, are left out of its listings. Directories are
  // read on threads threads, the walk's own among them (0: one for each of
  // the machine's cores, at most kMaxThreads; 1: the walk reads alone).
  explicit HostDrive(std::string root, const HiddenHostFiles* hidden = nullptr, int threads = 1);
  ~HostDrive() override;

  static constexpr int kMaxThreads = 8;
  // A search looks at the entries of a directory this many at a time.
  static constexpr std::size_t kSearchPieceEntries = 16384;
  // The first piece of a directory searched in pieces.
  static constexpr std::size_t kFirstPieceEntries = 512;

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
  int StartEntries(const Directory& dir, const Directory* parent, EntryFilter wanted,
                   std::vector<FoundEntry>& out, std::unique_ptr<EntryStream>& rest) override;
  std::string Describe(const VolumePath& path) const override { return HostPath(path); }
  int HostError() const override { return host_error_; }
  // What a record of the run asks (host_contents.cpp): the file system's
  // size and free space; an entry's host name; a regular file's bytes, read
  // once without following a link.
  VolumeIdentity Identity() override;
  EntryDetails Details(const Directory& dir, std::string_view dos_name) override;
  void FillDetails(const Directory& dir, std::string_view dos_name, EntryDetails& details) override;
  const DirectoryNames* ListedNames(const Directory& dir) const override;
  // Not read ("changed while it was read") unless the file kept its
  // identity, size and modification time, and gave that size, while read.
  ContentResult ReadContents(const Directory& dir, std::string_view dos_name,
                             const ContentSink& sink) override;
  std::unique_ptr<FileBytes> OpenContents(const Directory& dir,
                                          std::string_view dos_name) override;
  // With workers in the pool, the files searches list are summed ahead
  // (contents_ahead.h); SumContents takes those still as they were read.
  void SumContentsAhead(const ContentRequest& request) override;
  void SumContents(const Directory& dir, std::string_view dos_name, const ContentRequest& request,
                   ContentSummer& summer, SummedContents& out) override;
  // The host name of the entry named dos_name in dir, from the names its
  // search found when they are held, else from its kept names (which dir
  // then holds, so the name lasts as long); false when there is none.
  bool HostNameOf(const Directory& dir, std::string_view dos_name, std::string_view& host_name);

  // Why the root, open as root, could not be read now for want of what the
  // process lacks (EMFILE, ENFILE: no descriptor for the read; ENOMEM); 0
  // when the descriptor a read takes can be had.
  int RootReadShortage(const Directory& root) const;

  // The names kept from recent reads.
  const NameCache& KeptNames() const { return names_; }
  NameCache& KeptNames() { return names_; }

  // The reading ahead of the walk (tests bound it and wait for it).
  ReadAhead& Readers() { return read_ahead_; }

  // For tests: how many entries a search looks at a time.
  void SetSearchPieceEntries(std::size_t entries) { search_piece_entries_ = entries; }

  // Stands another device in for the root's, so tests can see mount points.
  void SetRootDevice(dev_t device);

  // Test hooks, set before the first search. before_open runs just before
  // the walk opens a subdirectory, with its host name, so tests can change
  // the tree at that moment; before_read just before a directory's names
  // are read from the host, with its DOS path, on the thread that reads it.
  std::function<void(std::string_view host_name)> before_open;
  std::function<void(std::string_view dos_path)> before_read;

 private:
  // The names of dir, whose status is dir_stat (fresh: read again); null
  // when it cannot be read (read_errno says why).
  const DirectoryNames* NamesWithStat(const Directory& dir, bool fresh, const struct stat& dir_stat,
                                      int& read_errno);
  // The hidden names in the directory dir_stat describes.
  const std::vector<std::string_view>& HiddenHere(const struct stat& dir_stat);
  // Passes a change of the printer's files on to the readers.
  void NoteHiddenChange();
  // The names kept for dir as dir_stat finds it, or those it holds itself; null when neither.
  KeptNamesPtr KeptOrHeld(const Directory& dir, const struct stat& dir_stat);
  // The read of dir taken from the readers, when it is what the host shows now.
  std::unique_ptr<DirectoryRead> TakeRead(const Directory& dir, const struct stat& dir_stat);
  // Queues the subdirectories among entries (found[k] is entry indexes[k]
  // of names) for reading ahead.
  void QueueSubdirectories(const SearchedDirectory& where, const DirectoryNames& names,
                           const std::vector<std::uint32_t>& indexes, const FoundEntry* found);
  // Appends the next piece of stream's entries to out; false at the end.
  friend class HostEntryStream;
  bool MoreEntries(HostEntryStream& stream, std::vector<FoundEntry>& out);
  // Gives the names of a search in pieces ended early back to the kept ones.
  void GiveBackNames(HostEntryStream& stream);
  // Makes stream's search of dir one in pieces.
  void SearchInPieces(HostEntryStream& stream, const Directory& dir);

  // Notes why an open or read failed (error: errno); a directory gone leaves no reason.
  void NoteFailure(int error);

  std::string root_;
  dev_t root_device_ = 0;
  int host_error_ = 0;  // the walk's own last failure, as HostError gives it
  const HiddenHostFiles* hidden_;
  HiddenHostFiles hidden_seen_;  // what the readers were last given
  std::vector<std::string_view> hidden_here_;
  NameCache names_;
  DirectoryNames empty_;
  std::vector<std::uint32_t> wanted_;
  std::size_t search_piece_entries_ = kSearchPieceEntries;
  PackedTimes times_;
  std::vector<std::pair<std::string, PendingRead>> subdirectories_;
  ContentsAhead contents_ahead_;
  ReadAhead read_ahead_;  // last, so its threads stop before the rest goes
};

// The descriptor (opened O_PATH) of a directory a HostDrive opened.
int HostDirectoryFd(const Directory& dir);

// The number of threads that read host directories text names (1 to
// HostDrive::kMaxThreads); none, with what is expected, when it names none
// (--threads).
std::optional<int> ReadThreadsOf(std::string_view text, std::string& expected);

// The threads that read a host drive when none are asked for: the
// machine's cores, at most HostDrive::kMaxThreads.
int DefaultReadThreads();

}  // namespace platform
