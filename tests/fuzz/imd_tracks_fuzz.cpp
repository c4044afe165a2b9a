// Fuzz target: the track layout of an ImageDisk file.
#include <cstddef>
#include <cstdint>

#include "platform/images/imd_tracks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::ImdTrackLayout layout = platform::ReadImdTracks({data, size});
  // The whole tracks never reach past the bytes, and a whole file's end is its last track's.
  if (layout.whole_bytes > size ||
      (layout.end == platform::ImdTrackLayout::End::Whole && layout.whole_bytes != size) ||
      layout.track_bytes_read > layout.track_bytes)
    __builtin_trap();
  platform::ImdCutDamage(layout);
  return 0;
}
