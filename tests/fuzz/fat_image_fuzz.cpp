// Fuzzes the FAT reader over a disk image held in memory: the boot sector
// and layout, every directory reached from the root (with deleted entries
// and long names), and every file's chain and contents.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/images/fat_image.h"
#include "platform/images/sector_source.h"

namespace {

constexpr std::size_t kMostDirectories = 64;
constexpr std::size_t kMostFiles = 256;

constexpr std::uint8_t kAttrDirectory = 0x10;

void ReadTree(platform::FatImage& image) {
  std::vector<std::uint32_t> pending = {image.RootCluster()};
  std::set<std::uint32_t> seen = {image.RootCluster()};
  std::size_t files = 0;
  std::vector<platform::FatDirRecord> records;
  std::vector<platform::FatDirEntry> entries;
  for (std::size_t next = 0; next < pending.size() && next < kMostDirectories; ++next) {
    const std::uint32_t cluster = pending[next];
    image.ReadDirectoryRecords(cluster, records);
    image.ReadDirectory(cluster, entries);
    for (const platform::FatDirEntry& entry : entries) {
      if ((entry.attr & kAttrDirectory) != 0) {
        const std::uint32_t child = image.DirectoryCluster(entry.first_cluster);
        if (seen.insert(child).second)
          pending.push_back(child);
        continue;
      }
      if (++files > kMostFiles)
        continue;
      image.SectorDamage(entry.first_cluster, entry.size);
      std::uint64_t bytes = 0;
      const platform::FatFileRead read =
          image.ReadFile(entry.first_cluster, entry.size, true,
                         [&](const std::uint8_t*, std::size_t got) { bytes += got; });
      // A whole file gives exactly its size, never more.
      if (bytes > entry.size || (read.whole && bytes != entry.size))
        __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  platform::ProbeFatDiskStart(bytes, bytes.size());
  // The last byte chooses the partition (0, the whole image, most often).
  const int partition = size > 0 && data[size - 1] < 5 ? data[size - 1] : 0;
  std::string reason;
  auto image = platform::FatImage::Open(platform::MakeMemorySource(bytes, {}, 512, "raw"),
                                        partition, reason);
  if (!image)
    return 0;
  image->Label();
  image->BootFields();
  image->FreeClusters();
  ReadTree(*image);
  return 0;
}
