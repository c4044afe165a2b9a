/*
 * One host directory read: its names in one getdents64 pass, sorted with
 * their DOS names, and the status of its entries, one fstatat each.
 */
#include "platform/hostfs/host_names.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kDirentBufferBytes = std::size_t{64} << 10;

// What each name takes besides itself once read whole: its DOS name, its
// place in the index and its status.
constexpr std::size_t kBytesPerEntryToCome =
    sizeof(DosName) + sizeof(std::uint32_t) + sizeof(HostEntryStatus);

}  // namespace

void HiddenNamesIn(const HiddenHostFiles& hidden, dev_t device, ino_t inode,
                   std::vector<std::string_view>& out) {
  for (const HiddenHostFile& file : hidden) {
    if (file.valid && file.device == device && file.inode == inode)
      out.push_back(file.name);
  }
}

void NameReadBuffers::ReleaseAfter(std::size_t count) {
  if (count > kMaxReusedEntries)
    maker.Release();
}

bool ReadHostNames(int read_fd, const std::vector<std::string_view>& hidden_here,
                   NameReadBuffers& buffers, DirectoryNames& names, int& errno_out,
                   std::size_t max_bytes) {
  names.Clear();
  buffers.dirents.resize(kDirentBufferBytes);
  for (;;) {
    const ssize_t got = getdents64(read_fd, buffers.dirents.data(), buffers.dirents.size());
    if (got == 0)
      break;
    if (got < 0) {
      errno_out = errno;
      names.Clear();
      return false;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffers.dirents.data() + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name == "." || name == ".." ||
          std::find(hidden_here.begin(), hidden_here.end(), name) != hidden_here.end()) {
        continue;
      }
      names.AddName(name);
    }
    if (names.MemoryBytes() + names.Count() * kBytesPerEntryToCome > max_bytes) {
      errno_out = EFBIG;
      names.Clear();
      return false;
    }
  }
  names.SortByName();
  buffers.maker.Make(
      names.Count(), [&](std::size_t i) { return names.HostName(i); }, buffers.dos_name_codes);
  buffers.ReleaseAfter(names.Count());
  names.SetDosNames(buffers.dos_name_codes);
  if (names.Count() > NameReadBuffers::kMaxReusedEntries) {
    names.ShrinkToFit();
    std::vector<DosNameCode>().swap(buffers.dos_name_codes);
  }
  return true;
}

HostEntryStatus StatHostEntry(int dir_fd, const DirectoryNames& names, std::size_t i) {
  HostEntryStatus status;
  struct stat entry_stat {};
  if (fstatat(dir_fd, names.HostNameC(i), &entry_stat, AT_SYMLINK_NOFOLLOW) != 0)
    return status;
  status.present = true;
  status.modified_seconds = entry_stat.st_mtim.tv_sec;
  status.size = static_cast<std::uint64_t>(std::max<off_t>(entry_stat.st_size, 0));
  status.attr = DosAttributes(names.HostName(i), entry_stat);
  return status;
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

void PackedTimes::NoteTimeZone() {
  const char* zone = std::getenv("TZ");
  if (zone_set_ == (zone != nullptr) && (zone == nullptr || zone_ == zone))
    return;
  zone_set_ = zone != nullptr;
  zone_ = zone != nullptr ? zone : "";
  slots_.fill(Slot());
}

std::uint32_t PackedTimes::Pack(std::time_t time) {
  Slot& slot = slots_[static_cast<std::size_t>(time) % slots_.size()];
  if (!slot.used || slot.time != time) {
    slot.time = time;
    slot.packed = PackDosDateTime(time);
    slot.used = true;
  }
  return slot.packed;
}

void FillFoundEntry(const HostEntryStatus& status, FoundEntry& entry, PackedTimes* times) {
  if (!status.present) {
    entry.Name.SetLength(0);
    return;
  }
  entry.Attr = status.attr;
  entry.Time = times != nullptr ? times->Pack(status.modified_seconds)
                                : PackDosDateTime(status.modified_seconds);
  entry.Size = status.size;
}

}  // namespace platform
