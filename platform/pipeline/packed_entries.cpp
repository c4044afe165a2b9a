/*
 * The packed form: a flags byte; the directory (when new), as a 32-bit
 * length and its bytes; the FoundEntry and the state as they lie in memory,
 * the printed page; the long name; then the first cluster, the sums and the reason, each when
 * there is one. Names: a flags byte of their own, the bytes of the names
 * and the starts of the entries, each after its 32-bit length. A mark: its
 * flags byte and its 32-bit number.
 */
#include "platform/pipeline/packed_entries.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace platform {

namespace {

static_assert(std::is_trivially_copyable_v<FoundEntry>);
static_assert(std::is_trivially_copyable_v<ContentSums>);

using namespace packed_form;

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

void PackWholeEntry(PackedEntries& out, const EntryRecord& entry, std::string& last_directory) {
  const bool new_directory = !SameBytes(entry.directory, last_directory);
  constexpr std::size_t kLength = sizeof(std::uint32_t);
  const std::size_t most = 1 + (kLength + entry.directory.size()) + kHeadBytes +
                           entry.details.long_name.size() + sizeof(std::uint32_t) +
                           sizeof(ContentSums) + (kLength + entry.reason.size());
  if (out.used + most > out.bytes.size())
    out.bytes.resize(std::max(2 * out.bytes.size(), out.used + most));
  char* at = out.bytes.data() + out.used;
  std::uint8_t flags = 0;
  flags |= new_directory ? kNewDirectory : 0;
  flags |= entry.details.first_cluster ? kFirstCluster : 0;
  flags |= entry.sums ? kSums : 0;
  flags |= entry.reason.empty() ? 0 : kReason;
  flags |= entry.details_in_names ? kDetailsInNames : 0;
  PutValue(at, flags);
  if (new_directory) {
    PutText(at, entry.directory);
    last_directory = entry.directory;
  }
  at = PutHead(at, entry);
  const std::string& long_name = entry.details.long_name;
  std::memcpy(at, long_name.data(), long_name.size());
  at += long_name.size();
  if (entry.details.first_cluster)
    PutValue(at, *entry.details.first_cluster);
  if (entry.sums)
    PutValue(at, *entry.sums);
  if (!entry.reason.empty())
    PutText(at, entry.reason);
  out.used = static_cast<std::size_t>(at - out.bytes.data());
}

void PackNames(PackedEntries& out, const DirectoryNames& names) {
  const std::string_view chars = names.CharBytes();
  const std::vector<std::uint32_t>& starts = names.Starts();
  const std::size_t starts_bytes = starts.size() * sizeof(std::uint32_t);
  const std::size_t most = 1 + 2 * sizeof(std::uint32_t) + chars.size() + starts_bytes;
  if (out.used + most > out.bytes.size())
    out.bytes.resize(std::max(2 * out.bytes.size(), out.used + most));
  char* at = out.bytes.data() + out.used;
  PutValue(at, static_cast<std::uint8_t>(kNames));
  PutValue(at, static_cast<std::uint32_t>(chars.size()));
  std::memcpy(at, chars.data(), chars.size());
  at += chars.size();
  PutValue(at, static_cast<std::uint32_t>(starts.size()));
  std::memcpy(at, starts.data(), starts_bytes);
  at += starts_bytes;
  out.used = static_cast<std::size_t>(at - out.bytes.data());
}

void PackMark(PackedEntries& out, std::uint32_t mark) {
  const std::size_t most = 1 + sizeof mark;
  if (out.used + most > out.bytes.size())
    out.bytes.resize(std::max(2 * out.bytes.size(), out.used + most));
  char* at = out.bytes.data() + out.used;
  PutValue(at, static_cast<std::uint8_t>(kMark));
  PutValue(at, mark);
  out.used = static_cast<std::size_t>(at - out.bytes.data());
}

PackedItem UnpackNext(const char*& at, const char* end, EntryRecord& entry, UnpackedNames& names,
                      std::uint32_t& mark) {
  if (at >= end)
    return PackedItem::End;
  std::uint8_t flags = 0;
  TakeValue(at, flags);
  if (flags == kMark) {
    TakeValue(at, mark);
    return PackedItem::Mark;
  }
  if (flags == kNames) {
    std::uint32_t chars_size = 0;
    TakeValue(at, chars_size);
    const char* chars = at;
    at += chars_size;
    std::uint32_t count = 0;
    TakeValue(at, count);
    names.names.Assign(std::string_view(chars, chars_size), at, count);
    at += count * sizeof(std::uint32_t);
    names.next = 0;
    return UnpackNext(at, end, entry, names, mark);
  }
  if ((flags & kNewDirectory) != 0)
    TakeText(at, entry.directory);
  TakeValue(at, entry.disk);
  TakeValue(at, entry.entry);
  TakeValue(at, entry.state);
  TakeValue(at, entry.page);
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
  entry.details_in_names = (flags & kDetailsInNames) != 0;
  return PackedItem::Entry;
}

void FindDetailsInNames(EntryRecord& entry, UnpackedNames& names) {
  const std::string_view dos_name = entry.entry.Name.View();
  std::string_view host_name;
  const bool found = names.names.HostNameAfter(dos_name, names.next, host_name);
  HostEntryDetails(dos_name, found ? &host_name : nullptr, entry.details);
}

}  // namespace platform
