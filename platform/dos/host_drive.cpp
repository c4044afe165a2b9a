/*
 * Host directories as DOS volumes: directories opened step by step from the
 * root's descriptor, a directory's names read once and sorted bytewise with
 * their DOS names, the cache of recently read names, and the DOS entry data
 * of host entries.
 */
#include "platform/dos/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/bounded_string.h"

namespace platform {

namespace {

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// An open host directory: a descriptor for lookups only (O_PATH).
class HostDirectory : public Directory {
 public:
  HostDirectory(int fd, const struct stat& dir_stat, bool is_root)
      : fd_(fd), device_(dir_stat.st_dev), inode_(dir_stat.st_ino), is_root_(is_root) {}
  HostDirectory(const HostDirectory&) = delete;
  HostDirectory& operator=(const HostDirectory&) = delete;
  ~HostDirectory() override { close(fd_); }

  DirectoryId Id() const override {
    return {static_cast<std::uint64_t>(device_), static_cast<std::uint64_t>(inode_)};
  }
  int Fd() const { return fd_; }
  bool IsRoot() const { return is_root_; }

 private:
  int fd_;
  dev_t device_;
  ino_t inode_;
  bool is_root_;
};

const HostDirectory& AsHost(const Directory& dir) {
  return static_cast<const HostDirectory&>(dir);
}

// Wraps a descriptor just opened; null (and the descriptor closed) when it
// cannot be looked at.
DirectoryPtr MakeHostDirectory(int fd, bool is_root) {
  if (fd < 0)
    return nullptr;
  struct stat dir_stat {};
  if (fstat(fd, &dir_stat) != 0 || !S_ISDIR(dir_stat.st_mode)) {
    close(fd);
    return nullptr;
  }
  return std::make_shared<HostDirectory>(fd, dir_stat, is_root);
}

// A host name as a C string, for the calls that need one.
class CName {
 public:
  explicit CName(std::string_view name) : ok_(name.size() <= NAME_MAX) {
    if (ok_) {
      name.copy(chars_, name.size());
      chars_[name.size()] = '\0';
    }
  }
  bool Ok() const { return ok_; }
  const char* Get() const { return chars_; }

 private:
  bool ok_;
  char chars_[NAME_MAX + 1];
};

}  // namespace

HiddenHostFile HiddenHostFileAt(const std::string& path) {
  HiddenHostFile hidden;
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  hidden.name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat dir_stat {};
  if (hidden.name.empty() || stat(directory.c_str(), &dir_stat) != 0 ||
      !S_ISDIR(dir_stat.st_mode)) {
    return {};
  }
  hidden.valid = true;
  hidden.device = dir_stat.st_dev;
  hidden.inode = dir_stat.st_ino;
  return hidden;
}

NameCache::Kept* NameCache::Oldest(const Kept* keep) {
  Kept* oldest = nullptr;
  for (const auto& kept : kept_) {
    if (kept.get() != keep && (oldest == nullptr || kept->last_use < oldest->last_use))
      oldest = kept.get();
  }
  return oldest;
}

void NameCache::Evict(const Kept* keep) {
  while (kept_bytes_ > kMaxKeptBytes && kept_.size() > 1) {
    const Kept* oldest = Oldest(keep);
    kept_bytes_ -= oldest->names.MemoryBytes();
    kept_.erase(std::find_if(kept_.begin(), kept_.end(),
                             [&](const std::unique_ptr<Kept>& k) { return k.get() == oldest; }));
  }
}

bool NameCache::Read(int dir_fd, const struct stat& dir_stat, const HiddenHostFiles& hidden,
                     Kept& kept, int& errno_out) {
  DirectoryNames& names = kept.names;
  names.Clear();
  const int read_fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (read_fd < 0) {
    errno_out = errno;
    return false;
  }
  DIR* dir = fdopendir(read_fd);
  if (dir == nullptr) {
    errno_out = errno;
    close(read_fd);
    return false;
  }
  // The names hidden in this directory, usually none.
  hidden_here_.clear();
  for (const HiddenHostFile& file : hidden) {
    if (file.valid && file.device == dir_stat.st_dev && file.inode == dir_stat.st_ino)
      hidden_here_.push_back(file.name);
  }
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == ".." ||
        std::find(hidden_here_.begin(), hidden_here_.end(), name) != hidden_here_.end()) {
      continue;
    }
    names.AddName(name);
  }
  const int read_errno = errno;
  closedir(dir);
  if (read_errno != 0) {
    errno_out = read_errno;
    names.Clear();
    return false;
  }
  names.SortByName();
  views_.clear();
  for (std::size_t i = 0; i < names.Count(); ++i)
    views_.push_back(names.HostName(i));
  maker_.Make(views_, names.DosNames());
  names.Index();
  // The working buffers of a very large directory are given back at once,
  // so they are not held while its entries are gathered, nor after.
  if (names.Count() > kMaxReusedEntries) {
    maker_ = DosNameMaker();
    std::vector<std::string_view>().swap(views_);
  }
  return true;
}

const DirectoryNames* NameCache::Names(int dir_fd, const struct stat& dir_stat, bool foreign,
                                       bool fresh, const HiddenHostFiles& hidden, int& errno_out) {
  if (foreign) {
    empty_.Clear();
    return &empty_;
  }
  ++use_clock_;
  Kept* kept = nullptr;
  for (const auto& candidate : kept_) {
    if (candidate->device == dir_stat.st_dev && candidate->inode == dir_stat.st_ino) {
      kept = candidate.get();
      break;
    }
  }
  if (kept != nullptr && !fresh && SameTime(kept->modified, dir_stat.st_mtim) &&
      SameTime(kept->changed, dir_stat.st_ctim) && kept->size == dir_stat.st_size) {
    kept->last_use = use_clock_;
    return &kept->names;
  }
  if (kept == nullptr) {
    // When full, the names used longest ago make room, their buffers reused.
    if (kept_bytes_ >= kMaxKeptBytes / 8 * 7 && !kept_.empty()) {
      kept = Oldest(nullptr);
    } else {
      kept_.push_back(std::make_unique<Kept>());
      kept = kept_.back().get();
    }
    kept->device = dir_stat.st_dev;
    kept->inode = dir_stat.st_ino;
  }
  kept->last_use = use_clock_;
  kept_bytes_ -= kept->names.MemoryBytes();
  const bool read = Read(dir_fd, dir_stat, hidden, *kept, errno_out);
  kept_bytes_ += kept->names.MemoryBytes();
  if (!read) {
    // Forgotten, so a later look reads it again.
    kept->modified = {};
    kept->changed = {};
    kept->size = -1;
    return nullptr;
  }
  kept->modified = dir_stat.st_mtim;
  kept->changed = dir_stat.st_ctim;
  kept->size = dir_stat.st_size;
  Evict(kept);
  return &kept->names;
}

HostDrive::HostDrive(std::string root, const HiddenHostFiles* hidden)
    : root_(std::move(root)), hidden_(hidden) {
  while (root_.size() > 1 && root_.back() == '/')
    root_.pop_back();
  struct stat root_stat {};
  if (!root_.empty() && stat(root_.c_str(), &root_stat) == 0 && S_ISDIR(root_stat.st_mode))
    root_device_ = root_stat.st_dev;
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

DirectoryPtr HostDrive::OpenRoot() {
  if (root_.empty())
    return nullptr;
  return MakeHostDirectory(open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), true);
}

std::uint32_t HostDrive::LabelTime(const Directory& root) {
  struct stat root_stat {};
  if (fstat(AsHost(root).Fd(), &root_stat) != 0)
    return PackDosDateTime(0);
  return PackDosDateTime(root_stat.st_mtim.tv_sec);
}

const DirectoryNames* HostDrive::NamesWithStat(const Directory& dir, bool fresh,
                                               struct stat& dir_stat, int& read_errno) {
  const HostDirectory& host_dir = AsHost(dir);
  if (fstat(host_dir.Fd(), &dir_stat) != 0)
    return nullptr;
  const bool foreign = !host_dir.IsRoot() && dir_stat.st_dev != root_device_;
  return names_.Names(host_dir.Fd(), dir_stat, foreign, fresh, Hidden(), read_errno);
}

const DirectoryNames* HostDrive::Names(const Directory& dir, bool fresh) {
  struct stat dir_stat {};
  int read_errno = 0;
  return NamesWithStat(dir, fresh, dir_stat, read_errno);
}

DirectoryPtr HostDrive::OpenSubdirectory(const Directory& dir, const DirectoryNames& names,
                                         std::size_t index) {
  const CName name(names.HostName(index));
  if (!name.Ok())
    return nullptr;
  const int dir_fd = AsHost(dir).Fd();
  if (before_open)
    before_open(names.HostName(index));
  // O_NOFOLLOW and O_DIRECTORY refuse a link and anything not a directory. A
  // directory the host will not let us search is entered all the same, as
  // on DOS (O_PATH needs no permission on it); its search then fails, and
  // any step below it.
  return MakeHostDirectory(
      openat(dir_fd, name.Get(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), false);
}

int HostDrive::ReadEntries(const Directory& dir, const Directory* parent, const EntryFilter& wanted,
                           std::vector<FoundEntry>& out) {
  const HostDirectory& host_dir = AsHost(dir);
  struct stat dir_stat {};
  int read_errno = 0;
  const DirectoryNames* names = NamesWithStat(dir, true, dir_stat, read_errno);
  if (names == nullptr)
    return read_errno == EACCES ? kDosAccessDenied : kDosPathNotFound;

  FoundEntry entry;
  if (parent != nullptr) {
    struct stat parent_stat {};
    if (fstat(AsHost(*parent).Fd(), &parent_stat) != 0)
      parent_stat = dir_stat;
    for (const char* dots : {".", ".."}) {
      if (!wanted(dots))
        continue;
      const struct stat& own = dots[1] == '\0' ? dir_stat : parent_stat;
      entry.Attr = kAttrDirectory;
      entry.Time = PackDosDateTime(own.st_mtim.tv_sec);
      entry.Size = 0;
      entry.Name = dots;
      out.push_back(entry);
    }
  }
  for (std::size_t i = 0; i < names->Count(); ++i) {
    const DosName& dos_name = names->DosNameOf(i);
    if (dos_name.Empty() || !wanted(dos_name.View()))
      continue;
    const std::string_view host = names->HostName(i);
    const CName name(host);
    struct stat entry_stat {};
    // An entry that went away since the directory was read is not listed.
    if (!name.Ok() || fstatat(host_dir.Fd(), name.Get(), &entry_stat, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    FillFoundEntry(host, dos_name, entry_stat, entry);
    out.push_back(entry);
  }
  return kDosOk;
}

int HostDirectoryFd(const Directory& dir) {
  return AsHost(dir).Fd();
}

std::uint32_t PackDosDateTime(std::time_t time) {
  constexpr std::uint32_t kEarliest = (((0u << 9) | (1u << 5) | 1u) << 16) | 0u;
  constexpr std::uint32_t kLatest =
      ((((2107u - 1980u) << 9) | (12u << 5) | 31u) << 16) | ((23u << 11) | (58u << 5));
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr)
    return time < 0 ? kEarliest : kLatest;
  const long year = static_cast<long>(local.tm_year) + 1900;
  if (year < 1980)
    return kEarliest;
  if (year > 2107)
    return kLatest;
  const std::uint32_t date = (static_cast<std::uint32_t>(year - 1980) << 9) |
                             (static_cast<std::uint32_t>(local.tm_mon + 1) << 5) |
                             static_cast<std::uint32_t>(local.tm_mday);
  const std::uint32_t time_word = (static_cast<std::uint32_t>(local.tm_hour) << 11) |
                                  (static_cast<std::uint32_t>(local.tm_min) << 5) |
                                  static_cast<std::uint32_t>(local.tm_sec / 2);
  return (date << 16) | time_word;
}

std::uint8_t DosAttributes(std::string_view host_name, const struct stat& entry_stat) {
  std::uint8_t attr = 0;
  if (S_ISDIR(entry_stat.st_mode)) {
    attr |= kAttrDirectory;
  } else if (S_ISREG(entry_stat.st_mode)) {
    attr |= kAttrArchive;
  } else {
    attr |= kAttrSystem;
  }
  if ((entry_stat.st_mode & S_IWUSR) == 0)
    attr |= kAttrReadOnly;
  if (!host_name.empty() && host_name.front() == '.')
    attr |= kAttrHidden;
  return attr;
}

void FillFoundEntry(std::string_view host_name, const DosName& dos_name,
                    const struct stat& entry_stat, FoundEntry& entry) {
  entry.Attr = DosAttributes(host_name, entry_stat);
  entry.Time = PackDosDateTime(entry_stat.st_mtim.tv_sec);
  entry.Size = static_cast<std::int32_t>(
      std::clamp<off_t>(entry_stat.st_size, 0, static_cast<off_t>(INT32_MAX)));
  entry.Name = dos_name;
}

}  // namespace platform
