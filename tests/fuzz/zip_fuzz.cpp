// Fuzz target: a ZIP archive listed and every member decoded.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/archives/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::archives;
  const std::span<const std::uint8_t> bytes(data, size);
  MemorySource source(bytes);
  LooksLikeZip(source);
  const auto reader = OpenZipArchive(source);
  if (reader == nullptr)
    return 0;
  ArchiveMember member;
  std::string reason;
  while (reader->Next(member, reason)) {
    std::uint64_t seen = 0;
    const DecodeResult result = reader->Decode(member, [&](std::span<const std::uint8_t> piece) {
      seen += piece.size();
      return true;
    });
    if (seen > member.bytes || result.bytes_out != seen)
      __builtin_trap();
  }
  return 0;
}
