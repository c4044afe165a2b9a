/*
 * Test support: every member of an archive as a reader of ours lists and
 * decodes it, with the reason the listing ended, and sample file contents
 * that every method packs differently (repeats, noise, a mix).
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/archives/archive_reader.h"

namespace testing_support {

struct ListedMember {
  platform::archives::ArchiveMember member;
  platform::archives::DecodeResult result;
  std::vector<std::uint8_t> bytes;  // as decoded
};

// Lists and decodes every member of reader (none when it is nullptr);
// end_reason gets what Next said at the end.
std::vector<ListedMember> ListAndDecode(platform::archives::ArchiveReader* reader,
                                        std::string* end_reason = nullptr);

// Text that repeats its lines.
std::string RepeatingText(std::size_t bytes);
// Bytes of a seeded generator: they do not pack.
std::string NoiseBytes(std::size_t bytes, unsigned seed);
// Words with some noise between, so matches of every distance occur.
std::string WordMix(std::size_t bytes);

}  // namespace testing_support
