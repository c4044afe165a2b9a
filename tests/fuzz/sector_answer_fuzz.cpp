// Fuzz target: what a sector image's decoder child answers, as VORN takes it apart.
#include <cstddef>
#include <cstdint>

#include "platform/images/libdsk_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::SectorAnswer answer = platform::ParseSectorAnswer({data, size});
  if (answer.outcome == platform::SectorAnswer::Outcome::Disk &&
      answer.bytes.size() != answer.states.size() * answer.sector_bytes)
    __builtin_trap();
  return 0;
}
