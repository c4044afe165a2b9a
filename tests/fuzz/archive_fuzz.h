/*
 * What every archive reader's fuzz target does with a reader: each member
 * listed is decoded to a sink that keeps nothing, and no member may give
 * another count than it handed out, or more bytes than its header claims
 * where the format's headers claim a size (a squeezed file's does not).
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/archives/archive_reader.h"

namespace fuzzing {

// Lists and decodes every member of reader (none when it is null); traps on
// a member that breaks its bound.
inline void ListAndDecodeEveryMember(platform::archives::ArchiveReader* reader,
                                     bool sizes_claimed = true) {
  if (reader == nullptr)
    return;
  platform::archives::ArchiveMember member;
  std::string reason;
  while (reader->Next(member, reason)) {
    std::uint64_t seen = 0;
    const platform::archives::DecodeResult result =
        reader->Decode(member, [&](std::span<const std::uint8_t> piece) {
          seen += piece.size();
          return true;
        });
    if ((sizes_claimed && seen > member.bytes) || result.bytes_out != seen)
      __builtin_trap();
  }
}

}  // namespace fuzzing
