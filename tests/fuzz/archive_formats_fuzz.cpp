// Fuzz target: any bytes told by the registry of formats, every member
// decoded, and archives inside opened again to three levels.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/archives/archive_formats.h"

namespace {

constexpr std::uint64_t kNestedCapBytes = 1 << 20;

void ReadAll(platform::archives::ArchiveReader& reader, int depth) {
  using namespace platform::archives;
  ArchiveMember member;
  std::string reason;
  while (reader.Next(member, reason)) {
    if (depth < 3) {
      const auto nested = OpenNestedArchive(reader, member, kNestedCapBytes);
      if (nested->bytes.size() > kNestedCapBytes)
        __builtin_trap();
      if (nested->reader != nullptr)
        ReadAll(*nested->reader, depth + 1);
    } else {
      std::uint64_t seen = 0;
      const DecodeResult result = reader.Decode(member, [&](std::span<const std::uint8_t> piece) {
        seen += piece.size();
        return true;
      });
      if (result.bytes_out != seen)
        __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::archives::MemorySource source(std::span<const std::uint8_t>(data, size));
  const auto reader = platform::archives::OpenArchive(source);
  if (reader != nullptr)
    ReadAll(*reader, 1);
  return 0;
}
