// Expanding 90h runs.
#include "platform/archives/arc_rle.h"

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
  for (int repeat = 1; repeat < byte; ++repeat) {
    if (!out_.Put(last_))
      return false;
  }
  return true;
}

}  // namespace platform::archives
