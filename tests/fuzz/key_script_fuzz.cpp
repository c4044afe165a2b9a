// Fuzzes the key script parser (--keys).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::KeyScript script =
      platform::ParseKeyScript(std::string_view(reinterpret_cast<const char*>(data), size));
  // A script either parses into keys or is refused with a reason, not both.
  if (!script.error.empty() && !script.keys.empty())
    __builtin_trap();
  return 0;
}
