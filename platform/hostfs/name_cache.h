/*
 * The names of recently read host directories, so that a change of
 * directory reads no directory again. Kept by device and inode in a hash
 * map, in the order of their last use; bounded by the bytes the names take.
 * Names still held by an open directory (one on a current path) are never
 * given up, whatever the bound, nor are the names read last; nor are they
 * ever changed by a later read, which the cache keeps in their place.
 */
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

#include "platform/dos/drive.h"
#include "platform/hostfs/host_names.h"

namespace platform {

// Who a host directory is.
struct HostDirectoryKey {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const HostDirectoryKey&, const HostDirectoryKey&) = default;
};

struct HostDirectoryKeyHash {
  std::size_t operator()(const HostDirectoryKey& key) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(key.inode) * 0x9E3779B97F4A7C15u ^
                                      static_cast<std::uint64_t>(key.device));
  }
};

// The names of one directory and the status of the directory they were read with.
struct KeptNames {
  HostDirectoryKey key;
  timespec modified{};
  timespec changed{};
  off_t size = -1;              // -1: not read whole
  timespec read_start{};        // the host's clock when the read began
  bool left_out_hidden = true;  // hidden files were left out, or may have been
  DirectoryNames names;

  // Whether the names were read from the directory as dir_stat finds it now.
  bool FreshFor(const struct stat& dir_stat) const;
  // Whether they are fresh and no change to the directory can have gone
  // unseen since: its last change came well before the read began, so any
  // later one would have changed its times. Only such names may stand in
  // for a new read of a whole listing.
  bool SettledFor(const struct stat& dir_stat) const;
  // Notes dir_stat as the status the names were read with.
  void ReadWith(const struct stat& dir_stat);
  // Takes names read elsewhere (hidden files may be left out) from the
  // directory as dir_stat found it, in a read begun at started.
  void TakeRead(const struct stat& dir_stat, const timespec& started, DirectoryNames&& read_names);
};
using KeptNamesPtr = std::shared_ptr<KeptNames>;

class NameCache {
 public:
  static constexpr std::size_t kMaxKeptBytes = std::size_t{2} << 20;

  // The names kept for the directory dir_stat describes, when they are as
  // fresh as it; null otherwise.
  KeptNamesPtr Find(const struct stat& dir_stat);

  // Reads the names of the directory open as dir_fd (O_PATH is enough),
  // whose status is dir_stat, leaving out hidden_here, and keeps them. Null
  // when it cannot be read (errno_out says why).
  KeptNamesPtr Read(int dir_fd, const struct stat& dir_stat,
                    const std::vector<std::string_view>& hidden_here, int& errno_out);

  // Keeps names read elsewhere from the directory as dir_stat found it, in
  // a read begun at read_start.
  KeptNamesPtr Keep(const struct stat& dir_stat, const timespec& read_start,
                    DirectoryNames&& names);

  // Names read elsewhere that no change of directory will look in, for
  // their directory alone to hold: not kept.
  static KeptNamesPtr HeldOnly(const struct stat& dir_stat, const timespec& read_start,
                               DirectoryNames&& names);

  // Notes that kept's names, which took bytes_before, were changed in place.
  void Changed(const KeptNames& kept, std::size_t bytes_before);

  // The bytes the kept names take, and their bound (tests lower it).
  std::size_t KeptBytes() const { return kept_bytes_; }
  void SetLimitBytes(std::size_t limit_bytes) { limit_bytes_ = limit_bytes; }

 private:
  using Order = std::list<KeptNamesPtr>;  // most recently used first

  // The entry for dir_stat's directory, made or moved to the front (a new
  // one in the place of one held elsewhere), not read whole (size -1); its
  // bytes are no longer counted until Counted.
  KeptNames& Entry(const struct stat& dir_stat);
  void Counted(const KeptNames& kept);
  // Gives up the names used longest ago, except keep and those held elsewhere.
  void Evict(const KeptNames* keep);
  // Takes the oldest entry no one else holds out of the cache, or null.
  KeptNamesPtr TakeOldest();

  Order order_;
  std::unordered_map<HostDirectoryKey, Order::iterator, HostDirectoryKeyHash> by_key_;
  NameReadBuffers buffers_;
  std::size_t kept_bytes_ = 0;
  std::size_t limit_bytes_ = kMaxKeptBytes;
};

}  // namespace platform
