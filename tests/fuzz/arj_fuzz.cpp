// Fuzz target: an ARJ archive listed and every member decoded.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/archives/arj_reader.h"
#include "tests/fuzz/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::archives;
  const std::span<const std::uint8_t> bytes(data, size);
  MemorySource source(bytes);
  LooksLikeArj(bytes);
  fuzzing::ListAndDecodeEveryMember(OpenArjArchive(source).get());
  return 0;
}
