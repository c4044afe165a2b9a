/*
 * Host directories as DOS volumes: directories opened step by step from the
 * root's descriptor, a directory's names and entries taken from the readers
 * or read here, and the DOS entry data of host entries.
 */
#include "platform/hostfs/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "platform/text/bounded_string.h"
#include "platform/text/decimal_text.h"

namespace platform {

namespace {

// An open host directory: a descriptor for lookups only (O_PATH), its DOS
// path, the directories above it, and the names it was last found with,
// which the cache keeps for as long as the directory is open.
class HostDirectory : public Directory, public std::enable_shared_from_this<HostDirectory> {
 public:
  HostDirectory(HostFdPtr fd, const struct stat& dir_stat, bool is_root, std::string dos_path,
                DirectoryChainPtr above)
      : fd_(std::move(fd)),
        opened_stat_(dir_stat),
        key_{dir_stat.st_dev, dir_stat.st_ino},
        is_root_(is_root),
        dos_path_(std::move(dos_path)),
        chain_(std::make_shared<const DirectoryChain>(DirectoryChain{key_, std::move(above)})) {}

  DirectoryId Id() const override {
    return {static_cast<std::uint64_t>(key_.device), static_cast<std::uint64_t>(key_.inode)};
  }
  int Fd() const { return fd_->Get(); }
  const HostFdPtr& SharedFd() const { return fd_; }
  bool IsRoot() const { return is_root_; }
  const std::string& DosPath() const { return dos_path_; }
  const DirectoryChainPtr& Chain() const { return chain_; }
  void HoldNames(KeptNamesPtr names) const {
    names_ = std::move(names);
    search_names_ = nullptr;
    next_lookup_ = 0;
  }
  // The names a search that hands its entries out in pieces holds while it
  // goes on, looked in first; null when it ends.
  void HoldSearchNames(const DirectoryNames* names) const {
    search_names_ = names;
    next_lookup_ = 0;
  }
  const DirectoryNames* SearchNames() const { return search_names_; }

  // The host name of the entry named dos_name among the names held (which
  // must be there); looked for first after the last one found, as a
  // search's entries come in their order. False when there is none.
  bool HeldHostName(std::string_view dos_name, std::string_view& host_name) const {
    return HeldNames()->HostNameAfter(dos_name, next_lookup_, host_name);
  }
  const DirectoryNames* HeldNames() const {
    if (search_names_ != nullptr)
      return search_names_;
    return names_ ? &names_->names : nullptr;
  }
  const KeptNamesPtr& HeldKept() const { return names_; }

  // The directory's status now: the one taken when it was opened for the
  // first look (a walk's search follows its change of directory at once),
  // a new one after; false when it cannot be looked at.
  bool Stat(struct stat& dir_stat, bool* first_look = nullptr) const {
    if (first_look != nullptr)
      *first_look = opened_stat_fresh_;
    if (opened_stat_fresh_) {
      opened_stat_fresh_ = false;
      dir_stat = opened_stat_;
      return true;
    }
    return fstat(Fd(), &dir_stat) == 0;
  }

  // The status its names were last looked up with (a change of directory
  // looks up the next step's name there), taken once.
  void NoteLookup(const struct stat& dir_stat) const {
    lookup_stat_ = dir_stat;
    lookup_stat_fresh_ = true;
  }
  bool TakeLookupStat(struct stat& dir_stat) const {
    if (!lookup_stat_fresh_)
      return false;
    lookup_stat_fresh_ = false;
    dir_stat = lookup_stat_;
    return true;
  }

 private:
  HostFdPtr fd_;
  struct stat opened_stat_;
  mutable bool opened_stat_fresh_ = true;
  mutable struct stat lookup_stat_ {};
  mutable bool lookup_stat_fresh_ = false;
  HostDirectoryKey key_;
  bool is_root_;
  std::string dos_path_;
  DirectoryChainPtr chain_;
  mutable KeptNamesPtr names_;
  mutable const DirectoryNames* search_names_ = nullptr;
  mutable std::size_t next_lookup_ = 0;
};

const HostDirectory& AsHost(const Directory& dir) {
  return static_cast<const HostDirectory&>(dir);
}

// Wraps a descriptor just opened (fd < 0: the open failed, errno says why);
// null (and the descriptor closed) when it cannot be looked at, error saying why.
DirectoryPtr MakeHostDirectory(int fd, bool is_root, std::string dos_path, DirectoryChainPtr above,
                               int& error) {
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat dir_stat {};
  const bool looked = fstat(fd, &dir_stat) == 0;
  if (!looked || !S_ISDIR(dir_stat.st_mode)) {
    error = looked ? ENOTDIR : errno;
    close(fd);
    return nullptr;
  }
  return std::make_shared<HostDirectory>(std::make_shared<const HostFd>(fd), dir_stat, is_root,
                                         std::move(dos_path), std::move(above));
}

std::string WithoutTrailingSlashes(std::string root) {
  while (root.size() > 1 && root.back() == '/')
    root.pop_back();
  return root;
}

dev_t DeviceOf(const std::string& root) {
  struct stat root_stat {};
  if (!root.empty() && stat(root.c_str(), &root_stat) == 0 && S_ISDIR(root_stat.st_mode))
    return root_stat.st_dev;
  return 0;
}

int ReadersFor(int threads) {
  if (threads <= 0)
    threads = DefaultReadThreads();
  return std::min(threads, HostDrive::kMaxThreads) - 1;
}

}  // namespace

std::optional<int> ReadThreadsOf(std::string_view text, std::string& expected) {
  std::uint64_t threads = 0;
  if (!ParseDecimal(text, HostDrive::kMaxThreads, threads) || threads == 0) {
    expected = "a number of threads from 1 to " + std::to_string(HostDrive::kMaxThreads);
    return std::nullopt;
  }
  return static_cast<int>(threads);
}

int DefaultReadThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, static_cast<unsigned>(HostDrive::kMaxThreads)));
}

HostDrive::HostDrive(std::string root, const HiddenHostFiles* hidden, int threads)
    : root_(WithoutTrailingSlashes(std::move(root))),
      root_device_(DeviceOf(root_)),
      hidden_(hidden),
      read_ahead_(ReadersFor(threads), root_device_, &before_read) {}

HostDrive::~HostDrive() = default;

void HostDrive::SetRootDevice(dev_t device) {
  root_device_ = device;
  read_ahead_.SetRootDevice(device);
}

std::string HostDrive::HostPath(const VolumePath& path) const {
  std::string host_path = root_;
  for (const PathStep& step : path) {
    if (host_path.empty() || host_path.back() != '/')
      host_path += '/';
    host_path += step.host_name;
  }
  return host_path;
}

void HostDrive::NoteFailure(int error) {
  // Gone, or replaced by a file or a link: the entry the walk listed is no
  // longer there to enter.
  const bool gone = error == ENOENT || error == ENOTDIR || error == ELOOP;
  host_error_ = gone ? 0 : error;
}

DirectoryPtr HostDrive::OpenRoot() {
  if (root_.empty())
    return nullptr;
  int error = 0;
  DirectoryPtr root = MakeHostDirectory(open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), true,
                                        "\\", nullptr, error);
  if (!root)
    NoteFailure(error);
  return root;
}

int HostDrive::RootReadShortage(const Directory& root) const {
  const int read_fd = openat(AsHost(root).Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (read_fd >= 0) {
    close(read_fd);
    return 0;
  }
  return errno == EMFILE || errno == ENFILE || errno == ENOMEM ? errno : 0;
}

std::uint32_t HostDrive::LabelTime(const Directory& root) {
  struct stat root_stat {};
  if (fstat(AsHost(root).Fd(), &root_stat) != 0)
    return PackDosDateTime(0);
  return PackDosDateTime(root_stat.st_mtim.tv_sec);
}

const std::vector<std::string_view>& HostDrive::HiddenHere(const struct stat& dir_stat) {
  hidden_here_.clear();
  if (hidden_ != nullptr)
    HiddenNamesIn(*hidden_, dir_stat.st_dev, dir_stat.st_ino, hidden_here_);
  return hidden_here_;
}

void HostDrive::NoteHiddenChange() {
  static const HiddenHostFiles none;
  const HiddenHostFiles& hidden = hidden_ != nullptr ? *hidden_ : none;
  if (!read_ahead_.Enabled() || hidden == hidden_seen_)
    return;
  hidden_seen_ = hidden;
  read_ahead_.SetHidden(hidden_seen_);
}

const DirectoryNames* HostDrive::NamesWithStat(const Directory& dir, bool fresh,
                                               const struct stat& dir_stat, int& read_errno) {
  const HostDirectory& host_dir = AsHost(dir);
  if (!host_dir.IsRoot() && dir_stat.st_dev != root_device_) {
    empty_.Clear();
    return &empty_;
  }
  KeptNamesPtr kept = fresh ? nullptr : KeptOrHeld(dir, dir_stat);
  if (!kept) {
    if (before_read)
      before_read(host_dir.DosPath());
    kept = names_.Read(host_dir.Fd(), dir_stat, HiddenHere(dir_stat), read_errno);
    if (!kept)
      return nullptr;
  }
  const DirectoryNames* names = &kept->names;
  host_dir.HoldNames(std::move(kept));
  return names;
}

const DirectoryNames* HostDrive::Names(const Directory& dir, bool fresh) {
  struct stat dir_stat {};
  if (fstat(AsHost(dir).Fd(), &dir_stat) != 0) {
    NoteFailure(errno);
    return nullptr;
  }
  AsHost(dir).NoteLookup(dir_stat);
  int read_errno = 0;
  const DirectoryNames* names = NamesWithStat(dir, fresh, dir_stat, read_errno);
  if (names == nullptr)
    NoteFailure(read_errno);
  return names;
}

DirectoryPtr HostDrive::OpenSubdirectory(const Directory& dir, const DirectoryNames& names,
                                         std::size_t index) {
  const HostDirectory& host_dir = AsHost(dir);
  if (before_open)
    before_open(names.HostName(index));
  // O_NOFOLLOW and O_DIRECTORY refuse a link and anything not a directory. A
  // directory the host will not let us search is entered all the same, as
  // on DOS (O_PATH needs no permission on it); its search then fails, and
  // any step below it.
  int error = 0;
  DirectoryPtr child = MakeHostDirectory(
      openat(host_dir.Fd(), names.HostNameC(index), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
      false, ChildDosPath(host_dir.DosPath(), names.DosNameOf(index).View()), host_dir.Chain(),
      error);
  if (!child)
    NoteFailure(error);
  return child;
}

KeptNamesPtr HostDrive::KeptOrHeld(const Directory& dir, const struct stat& dir_stat) {
  if (KeptNamesPtr kept = names_.Find(dir_stat))
    return kept;
  // Names only the directory holds, from its last search.
  const KeptNamesPtr& held = AsHost(dir).HeldKept();
  return held && held->FreshFor(dir_stat) ? held : nullptr;
}

std::unique_ptr<DirectoryRead> HostDrive::TakeRead(const Directory& dir,
                                                   const struct stat& dir_stat) {
  std::unique_ptr<DirectoryRead> read = read_ahead_.Take(AsHost(dir).DosPath());
  // A read of another directory since put in its place, of one changed
  // since, or made before the printer's files changed is not used.
  if (read && (!SameDirectoryState(read->dir_stat, dir_stat) ||
               read->hidden_version != read_ahead_.HiddenVersion())) {
    read.reset();
  }
  return read;
}

void HostDrive::QueueSubdirectories(const SearchedDirectory& where, const DirectoryNames& names,
                                    const std::vector<std::uint32_t>& indexes,
                                    const FoundEntry* found) {
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    const std::uint32_t i = indexes[k];
    if (found[k].Name.Empty() || (found[k].Attr & kAttrDirectory) == 0)
      continue;
    std::string path = ChildDosPath(where.dos_path, found[k].Name.View());
    if (path.size() <= kMaxDosPathChars)
      subdirectories_.push_back(
          {std::move(path), {where.fd, where.chain, std::string(names.HostName(i))}});
  }
  read_ahead_.Queue(subdirectories_);
  subdirectories_.clear();
}

// The entries of one host directory's search after its dots, a piece at a
// time: their status taken from the read ahead when there is one, looked at
// now otherwise. A directory of more than a piece has its names taken from
// the kept ones, which then hold only the subdirectories found, and gives
// up the names it has handed out as it goes.
class HostEntryStream : public EntryStream {
 public:
  HostEntryStream(HostDrive& drive, SearchedDirectory where, KeptNamesPtr kept,
                  std::unique_ptr<DirectoryRead> read, EntryFilter wanted)
      : drive_(drive),
        where_(std::move(where)),
        kept_(std::move(kept)),
        read_(std::move(read)),
        wanted_(std::move(wanted)) {}
  ~HostEntryStream() override {
    if (dir_ && dir_->SearchNames() == &own_)
      dir_->HoldSearchNames(nullptr);
  }

  bool More(std::vector<FoundEntry>& out) override { return drive_.MoreEntries(*this, out); }
  void EndEarly() override { drive_.GiveBackNames(*this); }

 private:
  friend class HostDrive;
  const DirectoryNames& Names() const { return dir_ ? own_ : kept_->names; }

  HostDrive& drive_;
  SearchedDirectory where_;
  KeptNamesPtr kept_;
  std::unique_ptr<DirectoryRead> read_;
  EntryFilter wanted_;
  // A search in pieces: its directory, the names not yet given up, and how
  // many were given up before them.
  std::shared_ptr<const HostDirectory> dir_;
  DirectoryNames own_;
  std::size_t dropped_ = 0;
  std::uint32_t next_ = 0;  // the first name not yet looked at
};

void HostDrive::SearchInPieces(HostEntryStream& stream, const Directory& dir) {
  const std::size_t bytes_before = stream.kept_->names.MemoryBytes();
  stream.own_ = std::move(stream.kept_->names);
  stream.kept_->names.Clear();
  stream.kept_->names.SetPartial(true);
  names_.Changed(*stream.kept_, bytes_before);
  stream.dir_ = AsHost(dir).shared_from_this();
  stream.dir_->HoldSearchNames(&stream.own_);
}

void HostDrive::GiveBackNames(HostEntryStream& stream) {
  // Names none of which were given up yet are kept whole again.
  if (!stream.dir_ || stream.dropped_ != 0 || !stream.kept_->names.Partial())
    return;
  const std::size_t bytes_before = stream.kept_->names.MemoryBytes();
  stream.kept_->names = std::move(stream.own_);
  stream.own_.Clear();
  names_.Changed(*stream.kept_, bytes_before);
  stream.dir_->HoldSearchNames(nullptr);
}

bool HostDrive::MoreEntries(HostEntryStream& stream, std::vector<FoundEntry>& out) {
  // The names handed out are given up an eighth of the directory at a time.
  if (stream.dir_ && stream.next_ > 0 &&
      stream.next_ >= (stream.own_.Count() + stream.dropped_) / 8) {
    stream.own_.DropFirst(stream.next_);
    stream.dropped_ += stream.next_;
    stream.next_ = 0;
    stream.dir_->HoldSearchNames(&stream.own_);
  }
  const DirectoryNames& names = stream.Names();
  if (stream.next_ >= names.Count())
    return false;
  wanted_.clear();
  std::uint32_t i = stream.next_;
  // The first piece of a large directory is small, so a search that looks
  // only at its first entries costs little more than the names.
  const std::size_t piece = stream.dir_ && stream.dropped_ == 0 && stream.next_ == 0
                                ? std::min(search_piece_entries_, kFirstPieceEntries)
                                : search_piece_entries_;
  // Each wanted entry is given its DOS name here, once; its data follows.
  const std::size_t first = out.size();
  for (; i < names.Count() && wanted_.size() < piece; ++i) {
    const DosName dos_name = names.DosNameOf(i);
    if (!dos_name.Empty() && stream.wanted_(dos_name.View())) {
      wanted_.push_back(i);
      out.emplace_back().Name = dos_name;
    }
  }
  stream.next_ = i;
  FoundEntry* found = out.data() + first;
  const DirectoryRead* read = stream.read_.get();
  if (read) {
    times_.NoteTimeZone();
    for (std::size_t k = 0; k < wanted_.size(); ++k)
      FillFoundEntry(read->entries[stream.dropped_ + wanted_[k]], found[k], &times_);
  } else {
    read_ahead_.StatEntries(stream.where_.fd->Get(), names, wanted_, found, times_);
  }
  if (read_ahead_.Enabled() && !stream.where_.foreign && !(read && read->subdirectories_queued))
    QueueSubdirectories(stream.where_, names, wanted_, found);
  if (contents_ahead_.Enabled()) {
    for (std::size_t k = 0; k < wanted_.size(); ++k) {
      if (!found[k].Name.Empty() && (found[k].Attr & (kAttrDirectory | kAttrVolumeId)) == 0) {
        contents_ahead_.Queue(stream.where_.fd, names.HostName(wanted_[k]),
                              found[k].Size);
      }
    }
    contents_ahead_.PostQueued();
  }
  if (stream.dir_ && stream.kept_->names.Partial()) {
    // The kept names gain the subdirectories, for the changes of directory
    // to come (unless the directory was read whole again meanwhile).
    DirectoryNames& kept = stream.kept_->names;
    const std::size_t bytes_before = kept.MemoryBytes();
    for (std::size_t k = 0; k < wanted_.size(); ++k) {
      if (!found[k].Name.Empty() && (found[k].Attr & kAttrDirectory) != 0)
        kept.AddName(names.HostName(wanted_[k]), found[k].Name);
    }
    names_.Changed(*stream.kept_, bytes_before);
  }
  // An entry that went away since the directory was read is not listed.
  out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                           [](const FoundEntry& entry) { return entry.Name.Empty(); }),
            out.end());
  return true;
}

int HostDrive::StartEntries(const Directory& dir, const Directory* parent, EntryFilter wanted,
                            std::vector<FoundEntry>& out, std::unique_ptr<EntryStream>& rest) {
  rest.reset();
  const HostDirectory& host_dir = AsHost(dir);
  struct stat dir_stat {};
  bool first_look = false;
  if (!host_dir.Stat(dir_stat, &first_look)) {
    NoteFailure(errno);
    return kDosPathNotFound;
  }
  const bool foreign = !host_dir.IsRoot() && dir_stat.st_dev != root_device_;
  NoteHiddenChange();
  if (contents_ahead_.Enabled())
    contents_ahead_.NewSearch();
  std::unique_ptr<DirectoryRead> read = foreign ? nullptr : TakeRead(dir, dir_stat);
  KeptNamesPtr kept;
  if (read) {
    // Names with no subdirectory among them serve no change of directory.
    kept = read->has_subdirectories
               ? names_.Keep(read->dir_stat, read->read_start, std::move(read->names))
               : NameCache::HeldOnly(read->dir_stat, read->read_start, std::move(read->names));
    host_dir.HoldNames(kept);
  } else if (KeptNamesPtr settled = foreign ? nullptr : KeptOrHeld(host_dir, dir_stat);
             settled && settled->SettledFor(dir_stat) && HiddenHere(dir_stat).empty()) {
    // Names read before that no change can have passed by serve again.
    kept = std::move(settled);
    host_dir.HoldNames(kept);
  } else {
    int read_errno = 0;
    if (NamesWithStat(dir, true, dir_stat, read_errno) == nullptr) {
      NoteFailure(read_errno);
      return read_errno == EACCES ? kDosAccessDenied : kDosPathNotFound;
    }
    // A directory on another file system lists as empty.
    kept = foreign ? std::make_shared<platform::KeptNames>() : host_dir.HeldKept();
  }

  if (parent != nullptr) {
    // The first look just after a change of directory takes the status of
    // the directory above from that change, as it takes its own.
    struct stat parent_stat {};
    if (!(first_look && AsHost(*parent).TakeLookupStat(parent_stat)) &&
        fstat(AsHost(*parent).Fd(), &parent_stat) != 0) {
      parent_stat = dir_stat;
    }
    FoundEntry entry;
    times_.NoteTimeZone();
    for (const char* dots : {".", ".."}) {
      if (!wanted(dots))
        continue;
      const struct stat& own = dots[1] == '\0' ? dir_stat : parent_stat;
      entry.Attr = kAttrDirectory;
      entry.Time = times_.Pack(own.st_mtim.tv_sec);
      entry.Size = 0;
      entry.Name = dots;
      out.push_back(entry);
    }
  }
  // A directory of up to a piece is looked at whole now, a larger one a
  // piece at a time as its entries are asked for.
  const bool in_pieces = kept->names.Count() > search_piece_entries_;
  auto stream = std::make_unique<HostEntryStream>(
      *this, SearchedDirectory{host_dir.SharedFd(), host_dir.Chain(), host_dir.DosPath(), foreign},
      std::move(kept), std::move(read), std::move(wanted));
  if (in_pieces)
    SearchInPieces(*stream, dir);
  MoreEntries(*stream, out);
  if (in_pieces)
    rest = std::move(stream);
  return kDosOk;
}

int HostDrive::ReadEntries(const Directory& dir, const Directory* parent, const EntryFilter& wanted,
                           std::vector<FoundEntry>& out) {
  std::unique_ptr<EntryStream> rest;
  const int status = StartEntries(dir, parent, wanted, out, rest);
  while (rest && rest->More(out)) {
  }
  return status;
}

int HostDirectoryFd(const Directory& dir) {
  return AsHost(dir).Fd();
}

bool HostDrive::HostNameOf(const Directory& dir, std::string_view dos_name,
                           std::string_view& host_name) {
  const HostDirectory& host_dir = AsHost(dir);
  if (host_dir.HeldNames() != nullptr && host_dir.HeldHostName(dos_name, host_name))
    return true;
  const DirectoryNames* names = Names(dir, false);
  if (names == nullptr)
    return false;
  const std::size_t i = names->FindDosName(dos_name);
  if (i >= names->Count())
    return false;
  host_name = names->HostName(i);
  return true;
}

// Asked of every entry a record is kept of, so here beside the look-up.
void HostDrive::FillDetails(const Directory& dir, std::string_view dos_name,
                            EntryDetails& details) {
  std::string_view host_name;
  HostEntryDetails(dos_name, HostNameOf(dir, dos_name, host_name) ? &host_name : nullptr, details);
}

const DirectoryNames* HostDrive::ListedNames(const Directory& dir) const {
  const HostDirectory& host_dir = AsHost(dir);
  // A search in pieces gives its names up as it goes.
  if (host_dir.SearchNames() != nullptr || !host_dir.HeldKept() ||
      host_dir.HeldKept()->names.Partial())
    return nullptr;
  return &host_dir.HeldKept()->names;
}

}  // namespace platform
