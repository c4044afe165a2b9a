/*
 * Entry records packed one after another into bytes, so that a batch of
 * them is handed to another thread as one buffer: a few bytes of flags, the
 * entry as found, and only the texts it has (its directory only when it
 * differs from the entry before).
 */
#pragma once

#include <string>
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

// Packs entry after those in out; last_directory is the directory packed
// last (empty at first), kept up to date.
void PackEntry(PackedEntries& out, const EntryRecord& entry, std::string& last_directory);

// Packs a copy of the names the entries after it that have their details
// in names were listed from.
void PackNames(PackedEntries& out, const DirectoryNames& names);

// The names unpacked last, and where the look-up of the next entry's host
// name in them begins.
struct UnpackedNames {
  DirectoryNames names;
  std::size_t next = 0;
};

// Unpacks the entry at at (advanced past it) into entry, whose directory is
// that of the entry unpacked before when the packed one has none; names
// packed before it go into names. False at end.
bool UnpackEntry(const char*& at, const char* end, EntryRecord& entry, UnpackedNames& names);

// The details of entry, which has them in names, from there.
void FindDetailsInNames(EntryRecord& entry, UnpackedNames& names);

}  // namespace platform
