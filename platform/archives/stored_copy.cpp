// Stored members copied a block at a time.
#include "platform/archives/stored_copy.h"

#include <algorithm>
#include <vector>

namespace platform::archives {

DecodeResult CopyStored(ByteSource& source, std::uint64_t offset, std::uint64_t packed_bytes,
                        std::uint64_t bytes, const ByteSink& sink) {
  DecodeResult result;
  std::vector<std::uint8_t> block(64 * 1024);
  std::uint64_t left = std::min(bytes, packed_bytes);
  while (left > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), left));
    const std::size_t got = offset >= source.Size() ? 0 : source.ReadAt(offset, block.data(), want);
    if (got > 0 && !sink(std::span<const std::uint8_t>(block.data(), got))) {
      result.status = DecodeStatus::Stopped;
      return result;
    }
    result.bytes_out += got;
    if (got < want)
      break;
    offset += got;
    left -= got;
  }
  if (result.bytes_out < bytes) {
    result.status = DecodeStatus::Damaged;
    result.reason = "the data ends early";
  }
  return result;
}

}  // namespace platform::archives
