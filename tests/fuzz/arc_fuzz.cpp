// Fuzzes the readers of ARC and PAK archives, squeezed files and LBR
// libraries: every member listed is decoded to a sink that keeps nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/archives/arc_reader.h"
#include "platform/archives/lbr_reader.h"
#include "platform/archives/squeezed_file.h"

namespace {

using platform::archives::ArchiveMember;
using platform::archives::ArchiveReader;

void ListAndDecode(ArchiveReader& reader) {
  ArchiveMember member;
  std::string reason;
  std::uint64_t total = 0;
  while (reader.Next(member, reason)) {
    reader.Decode(member, [&](std::span<const std::uint8_t> piece) {
      total += piece.size();
      return true;
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  platform::archives::MemorySource source(bytes);
  // Every reader, whatever the head says: each must stand any bytes.
  ListAndDecode(*platform::archives::OpenArcArchive(source));
  ListAndDecode(*platform::archives::OpenSqueezedFile(source));
  ListAndDecode(*platform::archives::OpenLbrArchive(source));
  return 0;
}
