/*
 * Entry records packed one after another into bytes, so that a batch of
 * them is handed to another thread as one buffer: a few bytes of flags, the
 * entry as found, and only the texts it has (its directory only when it
 * differs from the entry before). Between them: the names of a directory
 * listed, and marks (a number a sink gives its own meaning, such as a
 * disk's end).
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/record/run_record.h"

namespace platform {

// Packed entries: the first used bytes of bytes, whose room is kept.
struct PackedEntries {
  std::vector<char> bytes;
  std::size_t used = 0;
  const char* Begin() const { return bytes.data(); }
  const char* End() const { return bytes.data() + used; }
};

namespace packed_form {

enum Flag : std::uint8_t {
  kNewDirectory = 1,
  kFirstCluster = 2,
  kSums = 4,
  kReason = 8,
  kDetailsInNames = 16,
  kMark = 0x40,   // a mark, not an entry
  kNames = 0x80,  // names, not an entry
};

// The head of every packed entry, after its flags and its directory: the
// disk, the entry as found, the state, the printed page and the long
// name's length.
inline constexpr std::size_t kHeadBytes = sizeof(std::uint32_t) + sizeof(FoundEntry) +
                                          sizeof(EntryState) + 2 * sizeof(std::uint32_t);

// The bytes of an entry of the directory packed last with no long name,
// cluster, sums or reason: the flags and the head.
inline constexpr std::size_t kPlainEntryBytes = 1 + kHeadBytes;

// Writes the head of entry at at (kHeadBytes); the end, where the long name's bytes go.
inline char* PutHead(char* at, const EntryRecord& entry) {
  static_assert(sizeof entry.disk == sizeof(std::uint32_t));
  const auto long_name_size = static_cast<std::uint32_t>(entry.details.long_name.size());
  std::memcpy(at, &entry.disk, sizeof entry.disk);
  at += sizeof entry.disk;
  std::memcpy(at, &entry.entry, sizeof entry.entry);
  at += sizeof entry.entry;
  std::memcpy(at, &entry.state, sizeof entry.state);
  at += sizeof entry.state;
  static_assert(sizeof entry.page == sizeof(std::uint32_t));
  std::memcpy(at, &entry.page, sizeof entry.page);
  at += sizeof entry.page;
  std::memcpy(at, &long_name_size, sizeof long_name_size);
  return at + sizeof long_name_size;
}

}  // namespace packed_form

// Whether a and b hold the same bytes, compared a word at a time: a
// directory's path, short (a DOS path is at most 64 characters) and
// compared for every entry.
inline bool SameBytes(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size())
    return false;
  const auto word_at = [](std::string_view text, std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    return word;
  };
  const auto half_at = [](std::string_view text, std::size_t at) {
    std::uint32_t half = 0;
    std::memcpy(&half, text.data() + at, sizeof half);
    return half;
  };
  if (size >= sizeof(std::uint64_t)) {
    // The words from the start, then the last, which may overlap them.
    for (std::size_t at = 0; at + sizeof(std::uint64_t) < size; at += sizeof(std::uint64_t)) {
      if (word_at(a, at) != word_at(b, at))
        return false;
    }
    return word_at(a, size - sizeof(std::uint64_t)) == word_at(b, size - sizeof(std::uint64_t));
  }
  if (size >= sizeof(std::uint32_t)) {
    return half_at(a, 0) == half_at(b, 0) &&
           half_at(a, size - sizeof(std::uint32_t)) == half_at(b, size - sizeof(std::uint32_t));
  }
  for (std::size_t at = 0; at < size; ++at) {
    if (a[at] != b[at])
      return false;
  }
  return true;
}

// Packs entry after those in out; last_directory is the directory packed
// last (empty at first), kept up to date.
void PackWholeEntry(PackedEntries& out, const EntryRecord& entry, std::string& last_directory);

// Packs entry the short way, with no call, when it is of kPlainEntryBytes
// (no long name, cluster, sums or reason, the directory packed last) and
// fits in out's room; false when it is not packed.
inline bool PackPlainEntry(PackedEntries& out, const EntryRecord& entry,
                           const std::string& last_directory) {
  using namespace packed_form;
  if (!entry.details.long_name.empty() || entry.details.first_cluster || entry.sums ||
      !entry.reason.empty() || out.used + kPlainEntryBytes > out.bytes.size() ||
      !SameBytes(entry.directory, last_directory)) {
    return false;
  }
  char* at = out.bytes.data() + out.used;
  *at = static_cast<char>(entry.details_in_names ? kDetailsInNames : 0);
  PutHead(at + 1, entry);
  out.used += kPlainEntryBytes;
  return true;
}

// Packs entry, most entries the short way.
inline void PackEntry(PackedEntries& out, const EntryRecord& entry, std::string& last_directory) {
  if (!PackPlainEntry(out, entry, last_directory))
    PackWholeEntry(out, entry, last_directory);
}

// Packs a copy of the names the entries after it that have their details
// in names were listed from.
void PackNames(PackedEntries& out, const DirectoryNames& names);

// Packs a mark.
void PackMark(PackedEntries& out, std::uint32_t mark);

// The names unpacked last, and where the look-up of the next entry's host
// name in them begins.
struct UnpackedNames {
  DirectoryNames names;
  std::size_t next = 0;
};

// What UnpackNext found.
enum class PackedItem { Entry, Mark, End };

// Unpacks the entry or mark at at (advanced past it): an entry into entry,
// whose directory is that of the entry unpacked before when the packed one
// has none, a mark into mark; names packed before it go into names.
PackedItem UnpackNext(const char*& at, const char* end, EntryRecord& entry, UnpackedNames& names,
                      std::uint32_t& mark);

// The details of entry, which has them in names, from there.
void FindDetailsInNames(EntryRecord& entry, UnpackedNames& names);

}  // namespace platform
