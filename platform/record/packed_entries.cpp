/*
 * The packed form: a flags byte; the directory (when new), as a 32-bit
 * length and its bytes; the FoundEntry and the state as they lie in memory;
 * the long name; then the first cluster, the sums and the reason, each when
 * there is one.
 */
#include "platform/record/packed_entries.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace platform {

namespace {

static_assert(std::is_trivially_copyable_v<FoundEntry>);
static_assert(std::is_trivially_copyable_v<ContentSums>);

enum Flag : std::uint8_t {
  kNewDirectory = 1,
  kFirstCluster = 2,
  kSums = 4,
  kReason = 8,
};

template <typename Value>
void PutValue(char*& at, const Value& value) {
  std::memcpy(at, &value, sizeof value);
  at += sizeof value;
}

void PutText(char*& at, const std::string& text) {
  PutValue(at, static_cast<std::uint32_t>(text.size()));
  std::memcpy(at, text.data(), text.size());
  at += text.size();
}

template <typename Value>
void TakeValue(const char*& at, Value& value) {
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
}

void TakeText(const char*& at, std::string& text) {
  std::uint32_t size = 0;
  TakeValue(at, size);
  text.assign(at, size);
  at += size;
}

}  // namespace

void PackEntry(PackedEntries& out, const EntryRecord& entry, std::string& last_directory) {
  const bool new_directory = entry.directory != last_directory;
  constexpr std::size_t kLength = sizeof(std::uint32_t);
  const std::size_t most = 1 + (kLength + entry.directory.size()) + sizeof entry.disk +
                           sizeof entry.entry + sizeof entry.state +
                           (kLength + entry.details.long_name.size()) + sizeof(std::uint32_t) +
                           sizeof(ContentSums) + (kLength + entry.reason.size());
  if (out.used + most > out.bytes.size())
    out.bytes.resize(std::max(2 * out.bytes.size(), out.used + most));
  char* at = out.bytes.data() + out.used;
  std::uint8_t flags = 0;
  flags |= new_directory ? kNewDirectory : 0;
  flags |= entry.details.first_cluster ? kFirstCluster : 0;
  flags |= entry.sums ? kSums : 0;
  flags |= entry.reason.empty() ? 0 : kReason;
  PutValue(at, flags);
  if (new_directory) {
    PutText(at, entry.directory);
    last_directory = entry.directory;
  }
  PutValue(at, entry.disk);
  PutValue(at, entry.entry);
  PutValue(at, entry.state);
  PutText(at, entry.details.long_name);
  if (entry.details.first_cluster)
    PutValue(at, *entry.details.first_cluster);
  if (entry.sums)
    PutValue(at, *entry.sums);
  if (!entry.reason.empty())
    PutText(at, entry.reason);
  out.used = static_cast<std::size_t>(at - out.bytes.data());
}

bool UnpackEntry(const char*& at, const char* end, EntryRecord& entry) {
  if (at >= end)
    return false;
  std::uint8_t flags = 0;
  TakeValue(at, flags);
  if ((flags & kNewDirectory) != 0)
    TakeText(at, entry.directory);
  TakeValue(at, entry.disk);
  TakeValue(at, entry.entry);
  TakeValue(at, entry.state);
  TakeText(at, entry.details.long_name);
  entry.details.first_cluster.reset();
  if ((flags & kFirstCluster) != 0) {
    std::uint32_t cluster = 0;
    TakeValue(at, cluster);
    entry.details.first_cluster = cluster;
  }
  entry.sums.reset();
  if ((flags & kSums) != 0) {
    ContentSums sums;
    TakeValue(at, sums);
    entry.sums = sums;
  }
  entry.reason.clear();
  if ((flags & kReason) != 0)
    TakeText(at, entry.reason);
  entry.page = 0;
  return true;
}

}  // namespace platform
