// Fuzzes the manifest reader (CSV and DAT, told by the first bytes).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/manifest/manifest_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  platform::ManifestProblem problem;
  const auto manifest = platform::ReadManifestFrom(in, problem);
  if (manifest) {
    std::size_t entries = 0;
    for (const platform::ManifestDisk& disk : manifest->disks)
      entries += disk.entries.size();
    // A manifest taken counts the entries it holds.
    if (entries != manifest->entries)
      __builtin_trap();
  } else if (problem.reason.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  return 0;
}
