// The claims a reader refuses to decode.
#include "platform/archives/decode_bounds.h"

namespace platform::archives {

std::string RefusedClaim(std::uint64_t bytes, std::uint64_t packed_bytes,
                         std::uint64_t decoded_bytes) {
  if (bytes > kMaxArchiveDecodedBytes || decoded_bytes > kMaxArchiveDecodedBytes - bytes)
    return "past the 4 GB an archive may decode to";
  if (bytes >= kBombFloorBytes && bytes / kBombRatio > packed_bytes)
    return "a decompression bomb: " + std::to_string(bytes) + " bytes claimed from " +
           std::to_string(packed_bytes);
  return "";
}

}  // namespace platform::archives
