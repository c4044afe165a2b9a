/*
 * A drive's volume as the DOS side sees it: one interface with a kind behind
 * it (a host directory, a disk image). A kind only opens and reads
 * directories; the DOS rules above them (search order and patterns, change
 * of directory, current directories, labels, "not ready", the 64-character
 * path rule, the checks that keep a walk inside its volume) are dos.cpp's.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/name_bytes.h"
#include "platform/dos/volume_record.h"
#include "platform/text/content_sums.h"

namespace platform {

// One step of a directory path on a volume: the name DOS shows and the
// volume's own (the host's name, or the name stored on an image).
struct PathStep {
  DosName dos_name;
  std::string host_name;
};
using VolumePath = std::vector<PathStep>;

// Who a directory is on its volume: the same directory always gives the same
// id (a host device and inode; an image directory's first cluster).
struct DirectoryId {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  friend bool operator==(const DirectoryId&, const DirectoryId&) = default;
};

// An open directory of a volume, held by the DOS side while it is current or
// on the way to one; each kind keeps in it what reaches the directory again.
class Directory {
 public:
  virtual ~Directory() = default;
  virtual DirectoryId Id() const = 0;
};
using DirectoryPtr = std::shared_ptr<const Directory>;

// The names of one directory in the volume's order: each entry's own name
// with its DOS name, and an index by DOS name. They are kept in one
// character buffer, each own name ended by a NUL; after it, nothing where
// the DOS name is simply the own name in capitals, the number of an alias
// the own name gives, or else the DOS name itself.
class DirectoryNames {
 public:
  std::size_t Count() const { return starts_.size(); }
  std::string_view HostName(std::size_t i) const {
    return std::string_view(chars_.Data() + starts_[i], HostNameLength(i));
  }
  // The own name of entry i ended by a NUL, for the host's calls.
  const char* HostNameC(std::size_t i) const { return chars_.Data() + starts_[i]; }
  DosName DosNameOf(std::size_t i) const;
  // Whether entry i's DOS name is name.
  bool DosNameIs(std::size_t i, std::string_view name) const;
  // The same, giving entry i's host name when it is.
  bool DosNameIs(std::size_t i, std::string_view name, std::string_view& host_name) const {
    const std::size_t end = EndOf(i);
    const auto last = static_cast<unsigned char>(chars_[end - 1]);
    const char* own = chars_.Data() + starts_[i];
    const std::size_t own_length = end - starts_[i] - 1 - TailBytes(last);
    if (last == 0) {
      if (own_length != name.size() || !SameInCapitals(std::string_view(own, own_length), name))
        return false;
    } else if (last < kAliasMark) {
      if (std::string_view(own + own_length + 1, last - 1u) != name)
        return false;
    } else if (DosNameOf(i).View() != name) {
      return false;
    }
    host_name = std::string_view(own, own_length);
    return true;
  }
  // The index of the first entry whose DOS name is name, or Count().
  std::size_t FindDosName(std::string_view name) const;
  // The host name of the entry whose DOS name is name, looked for first at
  // next, as a search's entries come in their order; next is set after the
  // one found. False when there is none.
  bool HostNameAfter(std::string_view name, std::size_t& next, std::string_view& host_name) const {
    if (next < Count() && DosNameIs(next, name, host_name)) {
      ++next;
      return true;
    }
    const std::size_t i = FindDosName(name);
    next = i + 1;
    if (i >= Count())
      return false;
    host_name = HostName(i);
    return true;
  }

  // The names as their bytes, to be copied whole, and made again from them
  // (starts: count 32-bit starts, as Starts holds them, at any alignment).
  std::string_view CharBytes() const { return chars_.View(); }
  const std::vector<std::uint32_t>& Starts() const { return starts_; }
  void Assign(std::string_view chars, const void* starts, std::size_t count);

  // Building: Clear, then AddName with its DOS name for each entry in
  // order; or AddName for each own name, SortByName, then SetDosNames.
  void Clear();
  void AddName(std::string_view own_name);
  void AddName(std::string_view own_name, const DosName& dos_name);
  // Sorts the own names bytewise (before the DOS names are set).
  void SortByName();
  // Sets the DOS name of each entry, in order, by its code (dos_names.h).
  void SetDosNames(const std::vector<DosNameCode>& codes);
  // Bytes held, for a cache that keeps many.
  std::size_t MemoryBytes() const;
  // Gives back the room the names were read into beyond what they take.
  void ShrinkToFit();

  // Whether only some of the directory's entries are held (the
  // subdirectories a search found so far): a name not here may still be
  // in the directory.
  bool Partial() const { return partial_; }
  void SetPartial(bool partial) { partial_ = partial; }
  // Gives up the first count entries and their room.
  void DropFirst(std::size_t count);

 private:
  // Where entry i ends: the next one's start.
  std::size_t EndOf(std::size_t i) const {
    return i + 1 < starts_.size() ? starts_[i + 1] : chars_.Size();
  }
  // An entry's last byte is the NUL after its own name; or the length of
  // the DOS name kept after that NUL, plus one; or kAliasMark plus the
  // count of the bytes of an alias number kept after it (lowest first).
  static constexpr unsigned kAliasMark = 0x80;
  static std::size_t TailBytes(unsigned last) {
    return last < kAliasMark ? last : last - kAliasMark + 1;
  }
  std::size_t HostNameLength(std::size_t i) const {
    const auto last = static_cast<unsigned char>(chars_[EndOf(i) - 1]);
    return EndOf(i) - starts_[i] - 1 - TailBytes(last);
  }
  // Appends own_name and, unless it is simply own_name in capitals, dos_name.
  void Append(std::string_view own_name, const DosName* dos_name);

  NameBytes chars_;
  std::vector<std::uint32_t> starts_;
  // Indexes sorted by DOS name, stable; made by the first FindDosName.
  mutable std::vector<std::uint32_t> by_dos_name_;
  mutable bool indexed_ = false;
  mutable std::size_t next_by_dos_name_ = 0;  // after the one found last
  bool partial_ = false;
};

// Whether an entry of a search is wanted, by its DOS name.
using EntryFilter = std::function<bool(std::string_view dos_name)>;

// The entries of a search still to come, handed out a piece at a time.
class EntryStream {
 public:
  virtual ~EntryStream() = default;
  // Appends the next piece of the entries to out; false when none are left.
  virtual bool More(std::vector<FoundEntry>& out) = 0;
  // The search ends before its last entry (the drive is still there).
  virtual void EndEarly() {}
};

// A file's bytes read at any offset, while its drive lives.
class FileBytes {
 public:
  virtual ~FileBytes() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads up to size bytes at offset into buffer; fewer only at the file's
  // end or where it cannot be read further.
  virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) = 0;
};

// What a record asks of the files whose contents it reads: their sums,
// and the whole bytes of those up to keep_bytes that worth_keeping (which
// any thread may call) finds worth reading again, such as an archive.
struct ContentRequest {
  bool with_sha256 = true;
  std::uint64_t keep_bytes = 0;  // 0: nothing is kept
  std::function<bool(std::span<const std::uint8_t> bytes)> worth_keeping;
};

// A file's contents as the record gets them: how the read went, the sums
// of the bytes read, and the bytes kept. looked_at says worth_keeping was
// asked of the whole bytes already: kept empty then means it said no.
struct SummedContents {
  ContentResult result;
  ContentSums sums;
  std::vector<std::uint8_t> kept;
  bool looked_at = false;
};

// A volume behind a drive letter.
class Drive {
 public:
  virtual ~Drive() = default;

  // Opens the root directory; null when the volume cannot be reached.
  virtual DirectoryPtr OpenRoot() = 0;

  // The label the volume carries itself (an image's); none for a host directory.
  virtual std::optional<std::string> OwnLabel() const { return std::nullopt; }

  // The packed DOS date and time the label entry carries.
  virtual std::uint32_t LabelTime(const Directory& root) = 0;

  // The names in dir, for a change of directory: kept ones unless fresh.
  // Null when the directory cannot be read. Valid until the next call.
  virtual const DirectoryNames* Names(const Directory& dir, bool fresh) = 0;

  // Opens entry index of names (just given by Names for dir) as a
  // directory; null when it is not one or cannot be opened.
  virtual DirectoryPtr OpenSubdirectory(const Directory& dir, const DirectoryNames& names,
                                        std::size_t index) = 0;

  // Appends the entries of dir that wanted accepts, with their data, in the
  // volume's order ("." and ".." included below the root); parent is null
  // for the root. kDosOk, or the DOS error that ended the read.
  virtual int ReadEntries(const Directory& dir, const Directory* parent, const EntryFilter& wanted,
                          std::vector<FoundEntry>& out) = 0;

  // ReadEntries begun: appends the first of the entries to out and sets
  // rest to what hands out the others as they are asked for (null when out
  // holds them all). rest must not outlive the drive. By default all are read at once.
  virtual int StartEntries(const Directory& dir, const Directory* parent, EntryFilter wanted,
                           std::vector<FoundEntry>& out, std::unique_ptr<EntryStream>& rest) {
    rest.reset();
    return ReadEntries(dir, parent, wanted, out);
  }

  // The directory at path named for a message on the host: a host path, or
  // the image file and the DOS path.
  virtual std::string Describe(const VolumePath& path) const = 0;

  // The host directory at the root, for a host directory's drive; null otherwise.
  virtual const std::string* HostRoot() const { return nullptr; }

  // Why the last open or read of a directory that failed did (an errno
  // value), when the host gave a reason other than the directory being gone
  // or no longer one; 0 otherwise, and on a volume that is no host's.
  virtual int HostError() const { return 0; }

  // The files of the directory read last by ReadEntries whose data lies on
  // damaged sectors, with the reason ("bad sector 40 in cluster 9"); taken
  // once.
  virtual std::vector<std::pair<DosName, std::string>> TakeEntryDamage() { return {}; }

  // What the volume tells of itself, for a record of the run.
  virtual VolumeIdentity Identity() { return {}; }

  // The long name and first cluster of the entry named dos_name in dir.
  virtual EntryDetails Details(const Directory& /*dir*/, std::string_view /*dos_name*/) {
    return {};
  }
  // The same into details, its room reused (a record made for every entry).
  virtual void FillDetails(const Directory& dir, std::string_view dos_name, EntryDetails& details) {
    details = Details(dir, dos_name);
  }

  // The names the search of dir under way lists all its entries from, when
  // the volume holds them whole (a host directory's, read at once); each
  // entry's details are then its host name's (HostEntryDetails). Null
  // otherwise. Valid until the next search.
  virtual const DirectoryNames* ListedNames(const Directory& /*dir*/) const { return nullptr; }

  // Appends the deleted entries of dir that survive on the volume.
  virtual void DeletedEntries(const Directory& /*dir*/, std::vector<DeletedEntry>& /*out*/) {}

  // Hands the contents of the file named dos_name in dir to sink, in order.
  virtual ContentResult ReadContents(const Directory& /*dir*/, std::string_view /*dos_name*/,
                                     const ContentSink& /*sink*/) {
    return {ContentState::Unavailable, "the volume gives no file contents"};
  }

  // From now on the files the volume's searches list may be read and
  // summed ahead, as request asks, for SumContents to find ready (a host
  // drive or a box's image with threads); by default nothing is.
  virtual void SumContentsAhead(const ContentRequest& /*request*/) {}

  // The contents of the file named dos_name in dir summed into out as
  // request asks (summer: the caller's, for what is read now): as
  // ReadContents gives them, the bytes of a file up to keep_bytes kept
  // whole. What was summed ahead is given only where it is what reading
  // now would give.
  virtual void SumContents(const Directory& dir, std::string_view dos_name,
                           const ContentRequest& request, ContentSummer& summer,
                           SummedContents& out);

  // The file named dos_name in dir to be read at any offset; null when the
  // volume cannot give that (or the file cannot be opened).
  virtual std::unique_ptr<FileBytes> OpenContents(const Directory& /*dir*/,
                                                  std::string_view /*dos_name*/) {
    return nullptr;
  }
};

// The details of a host entry named dos_name whose host name is host_name
// (null when it has none): the host name as its long name when it differs.
void HostEntryDetails(std::string_view dos_name, const std::string_view* host_name,
                      EntryDetails& details);

// The DOS path of path from the root: "\" or "\A\B".
std::string DosPathText(const VolumePath& path);

}  // namespace platform
