/*
 * The cache of host directory names: a hash map into a list in the order of
 * last use. An entry is held elsewhere (use count above one) while an open
 * directory or a search keeps it, and is then never given up nor written
 * into: a new read of its directory takes its place in the cache.
 */
#include "platform/hostfs/name_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool KeptNames::FreshFor(const struct stat& dir_stat) const {
  return size >= 0 && size == dir_stat.st_size && SameTime(modified, dir_stat.st_mtim) &&
         SameTime(changed, dir_stat.st_ctim);
}

bool KeptNames::SettledFor(const struct stat& dir_stat) const {
  // Some file systems keep times to two seconds only.
  constexpr time_t kMargin = 2;
  const auto before = [&](const timespec& time) {
    return time.tv_sec < read_start.tv_sec - kMargin;
  };
  return !left_out_hidden && !names.Partial() && FreshFor(dir_stat) && before(dir_stat.st_mtim) &&
         before(dir_stat.st_ctim);
}

void KeptNames::ReadWith(const struct stat& dir_stat) {
  modified = dir_stat.st_mtim;
  changed = dir_stat.st_ctim;
  size = dir_stat.st_size;
}

KeptNamesPtr NameCache::Find(const struct stat& dir_stat) {
  const auto found = by_key_.find({dir_stat.st_dev, dir_stat.st_ino});
  if (found == by_key_.end() || !(*found->second)->FreshFor(dir_stat))
    return nullptr;
  order_.splice(order_.begin(), order_, found->second);
  return *found->second;
}

KeptNamesPtr NameCache::TakeOldest() {
  for (auto it = order_.end(); it != order_.begin();) {
    --it;
    if (it->use_count() == 1) {
      KeptNamesPtr oldest = std::move(*it);
      kept_bytes_ -= oldest->names.MemoryBytes();
      by_key_.erase(oldest->key);
      order_.erase(it);
      return oldest;
    }
  }
  return nullptr;
}

KeptNames& NameCache::Entry(const struct stat& dir_stat) {
  const HostDirectoryKey key{dir_stat.st_dev, dir_stat.st_ino};
  if (const auto found = by_key_.find(key); found != by_key_.end()) {
    order_.splice(order_.begin(), order_, found->second);
    KeptNamesPtr& held = *found->second;
    kept_bytes_ -= held->names.MemoryBytes();
    // Names an open directory or a search holds stay as they are for it;
    // the cache keeps new ones in their place.
    if (held.use_count() > 1) {
      held = std::make_shared<KeptNames>();
      held->key = key;
    }
    held->size = -1;
    return *held;
  }
  // When nearly full, the names used longest ago make room, their buffers reused.
  KeptNamesPtr kept = kept_bytes_ >= limit_bytes_ / 8 * 7 ? TakeOldest() : nullptr;
  if (!kept)
    kept = std::make_shared<KeptNames>();
  kept->key = key;
  kept->size = -1;
  order_.push_front(std::move(kept));
  by_key_.emplace(key, order_.begin());
  return *order_.front();
}

void NameCache::Counted(const KeptNames& kept) {
  kept_bytes_ += kept.names.MemoryBytes();
}

void NameCache::Changed(const KeptNames& kept, std::size_t bytes_before) {
  if (const auto found = by_key_.find(kept.key);
      found != by_key_.end() && found->second->get() == &kept)
    kept_bytes_ = kept_bytes_ - bytes_before + kept.names.MemoryBytes();
}

void NameCache::Evict(const KeptNames* keep) {
  auto it = order_.end();
  while (kept_bytes_ > limit_bytes_ && it != order_.begin()) {
    --it;
    if (it->get() == keep || it->use_count() > 1)
      continue;
    kept_bytes_ -= (*it)->names.MemoryBytes();
    by_key_.erase((*it)->key);
    it = order_.erase(it);
  }
}

KeptNamesPtr NameCache::Read(int dir_fd, const struct stat& dir_stat,
                             const std::vector<std::string_view>& hidden_here, int& errno_out) {
  KeptNames& kept = Entry(dir_stat);
  kept.size = -1;
  bool read = false;
  clock_gettime(CLOCK_REALTIME, &kept.read_start);
  kept.left_out_hidden = !hidden_here.empty();
  const int read_fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (read_fd < 0) {
    errno_out = errno;
    kept.names.Clear();
  } else {
    read = ReadHostNames(read_fd, hidden_here, buffers_, kept.names, errno_out);
    close(read_fd);
  }
  Counted(kept);
  // Failed names stay forgotten (size -1), so a later look reads them again.
  if (!read)
    return nullptr;
  kept.ReadWith(dir_stat);
  Evict(&kept);
  return order_.front();  // Entry put it first
}

void KeptNames::TakeRead(const struct stat& dir_stat, const timespec& started,
                         DirectoryNames&& read_names) {
  names = std::move(read_names);
  read_start = started;
  left_out_hidden = true;
  ReadWith(dir_stat);
}

KeptNamesPtr NameCache::Keep(const struct stat& dir_stat, const timespec& read_start,
                             DirectoryNames&& names) {
  KeptNames& kept = Entry(dir_stat);
  kept.TakeRead(dir_stat, read_start, std::move(names));
  Counted(kept);
  Evict(&kept);
  return order_.front();  // Entry put it first
}

KeptNamesPtr NameCache::HeldOnly(const struct stat& dir_stat, const timespec& read_start,
                                 DirectoryNames&& names) {
  auto held = std::make_shared<KeptNames>();
  held->key = {dir_stat.st_dev, dir_stat.st_ino};
  held->TakeRead(dir_stat, read_start, std::move(names));
  return held;
}

}  // namespace platform
