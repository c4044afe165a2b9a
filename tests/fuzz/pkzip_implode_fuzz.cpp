// Fuzz target: PKZIP's implode over a ZIP whose first member is taken as
// imploded, whatever its header says, with its flags and sizes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/archives/pkzip_implode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::archives;
  if (size < 30)
    return 0;
  const auto le16 = [&](std::size_t at) { return static_cast<unsigned>(data[at] | data[at + 1] << 8); };
  const std::uint16_t flags = static_cast<std::uint16_t>(le16(6));
  const std::uint64_t packed = le16(18) | static_cast<std::uint64_t>(le16(20)) << 16;
  // At most 1 MB out, so each run stays short.
  const std::uint64_t bytes = (le16(22) | static_cast<std::uint64_t>(le16(24) & 0x0F) << 16);
  const std::uint64_t offset = 30 + le16(26) + le16(28);
  MemorySource source(std::span<const std::uint8_t>(data, size));
  std::uint64_t seen = 0;
  const DecodeResult result =
      DecodeImploded(source, offset, packed, bytes, flags, [&](std::span<const std::uint8_t> piece) {
        seen += piece.size();
        return true;
      });
  if (seen > bytes || result.bytes_out != seen)
    __builtin_trap();
  return 0;
}
