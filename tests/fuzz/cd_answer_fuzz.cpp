// Fuzz target: what a CD's decoder child answers (its directories' records),
// as VORN takes it apart.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/images/iso_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::CdVolume volume;
  std::string reason;
  bool nonsense = false;
  if (!platform::ParseCdAnswer({data, size}, volume, reason, nonsense) && reason.empty())
    __builtin_trap();
  return 0;
}
