/*
 * Host directories as DOS volumes: reading a directory's names (one read,
 * sorted bytewise, DOS names computed once), the cache of recently read
 * directories, and the DOS entry data of host entries.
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

}  // namespace

void DirectoryNames::Clear() {
  valid_ = false;
  chars_.clear();
  refs_.clear();
  dos_names_.clear();
  by_dos_name_.clear();
}

std::size_t DirectoryNames::FindDosName(std::string_view name) const {
  const auto found = std::lower_bound(by_dos_name_.begin(), by_dos_name_.end(), name,
                                      [&](std::uint32_t index, std::string_view n) {
                                        return CompareText(dos_names_[index].View(), n) < 0;
                                      });
  if (found == by_dos_name_.end() || dos_names_[*found].View() != name)
    return Count();
  return *found;
}

const DirectoryNames* NameCache::Names(int dir_fd, const struct stat& dir_stat, bool foreign,
                                       bool fresh, int& errno_out) {
  if (foreign) {
    empty_.Clear();
    return &empty_;
  }
  ++use_clock_;
  DirectoryNames* table = nullptr;
  for (DirectoryNames& candidate : tables_) {
    if (candidate.valid_ && candidate.device_ == dir_stat.st_dev &&
        candidate.inode_ == dir_stat.st_ino) {
      table = &candidate;
      break;
    }
  }
  if (table != nullptr && !fresh && SameTime(table->modified_, dir_stat.st_mtim) &&
      SameTime(table->changed_, dir_stat.st_ctim) && table->size_ == dir_stat.st_size) {
    table->last_use_ = use_clock_;
    return table;
  }
  if (table == nullptr) {
    table = &*std::min_element(tables_.begin(), tables_.end(),
                               [](const DirectoryNames& a, const DirectoryNames& b) {
                                 if (a.valid_ != b.valid_)
                                   return !a.valid_;
                                 return a.last_use_ < b.last_use_;
                               });
  }
  table->Clear();

  const int read_fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (read_fd < 0) {
    errno_out = errno;
    return nullptr;
  }
  DIR* dir = fdopendir(read_fd);
  if (dir == nullptr) {
    errno_out = errno;
    close(read_fd);
    return nullptr;
  }
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..")
      continue;
    table->refs_.push_back({static_cast<std::uint32_t>(table->chars_.size()),
                            static_cast<std::uint32_t>(name.size())});
    table->chars_.append(name);
  }
  const int read_errno = errno;
  closedir(dir);
  if (read_errno != 0) {
    errno_out = read_errno;
    table->Clear();
    return nullptr;
  }

  const std::string_view chars(table->chars_);
  std::sort(table->refs_.begin(), table->refs_.end(),
            [&](const DirectoryNames::NameRef& a, const DirectoryNames::NameRef& b) {
              return CompareText(chars.substr(a.offset, a.length),
                                 chars.substr(b.offset, b.length)) < 0;
            });
  views_.clear();
  for (std::size_t i = 0; i < table->Count(); ++i)
    views_.push_back(table->HostName(i));
  maker_.Make(views_, table->dos_names_);
  for (std::uint32_t i = 0; i < table->Count(); ++i)
    table->by_dos_name_.push_back(i);
  std::sort(table->by_dos_name_.begin(), table->by_dos_name_.end(),
            [&](std::uint32_t a, std::uint32_t b) {
              return CompareText(table->dos_names_[a].View(), table->dos_names_[b].View()) < 0;
            });

  table->valid_ = true;
  table->device_ = dir_stat.st_dev;
  table->inode_ = dir_stat.st_ino;
  table->modified_ = dir_stat.st_mtim;
  table->changed_ = dir_stat.st_ctim;
  table->size_ = dir_stat.st_size;
  table->last_use_ = use_clock_;
  return table;
}

HostDrive::HostDrive(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/')
    root_.pop_back();
  struct stat root_stat {};
  if (!root_.empty() && stat(root_.c_str(), &root_stat) == 0 && S_ISDIR(root_stat.st_mode)) {
    ready_ = true;
    root_device_ = root_stat.st_dev;
  }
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

int HostDrive::OpenDirectory(const VolumePath& path) const {
  if (!ready_)
    return -1;
  return open(HostPath(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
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
