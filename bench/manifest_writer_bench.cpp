/*
 * Benchmark of the manifest writer alone: 100,000 entry records, as the
 * benchmark tree's catalogue gives them (no sums, and again with sums),
 * written as CSV and as DAT to a temporary file; the cost per entry and the
 * heap allocations per entry.
 *
 *   manifest_writer_bench [ENTRIES]   (default 100000)
 */
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/counted_allocations.h"
#include "platform/manifest/manifest_writer.h"
#include "platform/text/content_sums.h"

namespace {

using platform::EntryRecord;

std::vector<EntryRecord> Entries(long count, bool sums) {
  std::vector<EntryRecord> entries(static_cast<std::size_t>(count));
  platform::ContentSummer summer;
  const std::uint8_t byte = 'x';
  summer.Add(&byte, 1);
  const platform::ContentSums some = summer.Finish();
  char name[16];
  char directory[32];
  for (long n = 0; n < count; ++n) {
    EntryRecord& entry = entries[static_cast<std::size_t>(n)];
    entry.disk = 1;
    std::snprintf(directory, sizeof directory, "\\TOP%02ld\\SUB%02ld", n / 2500 % 40, n / 49 % 50);
    entry.directory = directory;
    std::snprintf(name, sizeof name, "FILE%03ld.%s", n % 1000, n % 3 == 0 ? "TXT" : "DAT");
    entry.entry.Name = name;
    entry.entry.Attr = 0x20;
    entry.entry.Size = static_cast<std::int32_t>(n * 7919 % 100000);
    entry.entry.Time = 0x16672CA5u + static_cast<std::uint32_t>(n % 977);
    if (sums)
      entry.sums = some;
  }
  return entries;
}

void Run(const char* what, platform::ManifestFormat format,
         const std::vector<EntryRecord>& entries) {
  char path[] = "/tmp/vorn-manifest-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    std::perror("mkstemp");
    std::exit(1);
  }
  close(fd);
  platform::DiskRecord disk;
  disk.number = 1;
  disk.name = "C: BENCH";
  platform::ManifestWriter writer(path, format, 0);
  if (!writer.Open()) {
    std::fprintf(stderr, "cannot open %s: %s\n", path, writer.File().FailureReason().c_str());
    std::exit(1);
  }
  writer.DiskBegun(disk);
  const std::uint64_t allocations_before = bench::allocations;
  const auto start = std::chrono::steady_clock::now();
  for (const EntryRecord& entry : entries)
    writer.EntryRecorded(entry);
  const auto end = std::chrono::steady_clock::now();
  const std::uint64_t allocated = bench::allocations - allocations_before;
  writer.DiskEnded(disk);
  writer.RunEnded(true);
  unlink(path);
  const double seconds = std::chrono::duration<double>(end - start).count();
  std::printf("  %-22s %8.1f ms  %6.3f us/entry  %5.2f allocations/entry\n", what, seconds * 1000,
              seconds * 1e6 / static_cast<double>(entries.size()),
              static_cast<double>(allocated) / static_cast<double>(entries.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 100000;
  if (count < 1) {
    std::fprintf(stderr, "usage: manifest_writer_bench [ENTRIES]\n");
    return 2;
  }
  std::printf("manifest writer, %ld entries\n", count);
  const std::vector<EntryRecord> plain = Entries(count, false);
  const std::vector<EntryRecord> summed = Entries(count, true);
  Run("CSV", platform::ManifestFormat::Csv, plain);
  Run("CSV with sums", platform::ManifestFormat::Csv, summed);
  Run("DAT", platform::ManifestFormat::Dat, plain);
  Run("DAT with sums", platform::ManifestFormat::Dat, summed);
  return 0;
}
