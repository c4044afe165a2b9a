// Fuzzes the readers of ARC and PAK archives, squeezed files and LBR
// libraries: every member listed is decoded to a sink that keeps nothing.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/archives/arc_reader.h"
#include "platform/archives/lbr_reader.h"
#include "platform/archives/squeezed_file.h"
#include "tests/fuzz/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  platform::archives::MemorySource source(bytes);
  // Every reader, whatever the head says: each must stand any bytes.
  fuzzing::ListAndDecodeEveryMember(platform::archives::OpenArcArchive(source).get());
  fuzzing::ListAndDecodeEveryMember(platform::archives::OpenSqueezedFile(source).get(),
                                    /*sizes_claimed=*/false);
  fuzzing::ListAndDecodeEveryMember(platform::archives::OpenLbrArchive(source).get());
  return 0;
}
