/*
 * Benchmark of the DOS side on a big host tree: the walk's pattern of a
 * change of directory by full path and a full search in every directory.
 * Builds the tree in a temporary folder, reports entries per second and heap
 * allocations per entry in the second (steady-state) walk, and removes it.
 *
 *   dos_walk_bench [DIRECTORIES [FILES_PER_DIRECTORY]]   (default 300 400)
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bench/counted_allocations.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

namespace {

// Walks every directory once: full-path change, then the search of "*.*".
std::uint64_t Walk(const std::vector<std::string>& dos_paths) {
  std::uint64_t entries = 0;
  for (const std::string& path : dos_paths) {
    if (platform::ChangeDirectory(path) != platform::kDosOk) {
      std::fprintf(stderr, "cannot change to %s\n", path.c_str());
      std::exit(1);
    }
    platform::SearchRec rec;
    for (int status = platform::FindFirst("*.*", platform::kAttrAnyFile, rec);
         status == platform::kDosOk; status = platform::FindNext(rec)) {
      ++entries;
    }
  }
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  const int directories = argc > 1 ? std::atoi(argv[1]) : 300;
  const int files = argc > 2 ? std::atoi(argv[2]) : 400;
  char pattern[] = "/tmp/vorn-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr)
    return 1;
  const std::string root = pattern;

  // Two levels, so every change passes through a directory with many names.
  std::vector<std::string> dos_paths{"C:\\"};
  for (int d = 0; d < directories; ++d) {
    const std::string group = "group " + std::to_string(d / 20);
    const std::string name = "directory number " + std::to_string(d);
    std::filesystem::create_directories(root + "/" + group + "/" + name);
    for (int f = 0; f < files; ++f) {
      const std::string file =
          root + "/" + group + "/" + name + "/a long file name " + std::to_string(f) + ".text";
      close(open(file.c_str(), O_WRONLY | O_CREAT, 0644));
    }
  }
  platform::MachineConfig config;
  config.start_directory = root;
  platform::ResetMachine(config);
  for (int g = 0; g * 20 < directories; ++g) {
    const std::string group_path = "C:\\group " + std::to_string(g);
    dos_paths.push_back(group_path);
    for (int d = g * 20; d < directories && d < (g + 1) * 20; ++d) {
      dos_paths.push_back(group_path + "\\directory number " + std::to_string(d));
    }
  }

  Walk(dos_paths);  // fills the buffers and the name cache
  const std::uint64_t before = bench::allocations;
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t entries = Walk(dos_paths);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t allocated = bench::allocations - before;

  std::printf("%zu directories, %llu entries in %.3f s: %.0f entries/s\n", dos_paths.size(),
              static_cast<unsigned long long>(entries), seconds, entries / seconds);
  std::printf("heap allocations in the steady state: %llu (%.4f per entry)\n",
              static_cast<unsigned long long>(allocated),
              static_cast<double>(allocated) / static_cast<double>(entries));
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
