// Fuzzes the terminal key decoder. The first byte says how often the
// terminal falls silent (a timeout every that many bytes); the rest are the
// bytes the terminal sends.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::size_t period = data[0] == 0 ? 1 : data[0];
  platform::KeyDecoder decoder;
  std::vector<platform::PcKey> keys;
  for (std::size_t i = 1; i < size; ++i) {
    decoder.Feed(data[i], keys);
    if (i % period == 0 && decoder.Pending()) {
      decoder.Timeout(keys);
      // After a timeout nothing waits.
      if (decoder.Pending())
        __builtin_trap();
    }
  }
  decoder.Timeout(keys);
  if (decoder.Pending())
    __builtin_trap();
  return 0;
}
