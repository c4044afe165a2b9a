// Expanding 90h runs.
#include "platform/archives/arc_rle.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::archives {

namespace {
constexpr std::uint8_t kRunMarker = 0x90;
}  // namespace

bool RunLengthExpander::Put(std::uint8_t byte) {
  if (!after_marker_) {
    if (byte == kRunMarker) {
      after_marker_ = true;
      return true;
    }
    last_ = byte;
    return out_.Put(byte);
  }
  after_marker_ = false;
  if (byte == 0) {
    last_ = kRunMarker;
    return out_.Put(kRunMarker);
  }
  // The byte before the marker was the run's first.
  if (byte < 2)
    return true;
  std::array<std::uint8_t, 256> repeats;
  std::memset(repeats.data(), last_, byte - 1u);
  return out_.PutBytes(repeats.data(), byte - 1u);
}

bool RunLengthExpander::PutBytes(const std::uint8_t* bytes, std::size_t count) {
  const std::uint8_t* const end = bytes + count;
  while (bytes != end) {
    if (after_marker_ || *bytes == kRunMarker) {
      if (!Put(*bytes++))
        return false;
      continue;
    }
    // Bytes up to the next marker pass as they are.
    const std::uint8_t* const marker = std::find(bytes, end, kRunMarker);
    last_ = marker[-1];
    if (!out_.PutBytes(bytes, static_cast<std::size_t>(marker - bytes)))
      return false;
    bytes = marker;
  }
  return true;
}

}  // namespace platform::archives
