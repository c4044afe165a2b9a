/*
 * walk_bench: the wall time of the tree walk (scan, listing lines, sorts and
 * the change into every pending directory; no screen listing or printing)
 * beside that of `ls -lR` over the same tree, in one run.
 *
 *   walk_bench [TREE]   walks TREE, or a generated tree of 100,000 files in
 *                       2,000 directories (removed afterwards)
 */
#include <sys/stat.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "listing/listing_state.h"
#include "options/options.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "run/directory_walk.h"
#include "run/run_state.h"

namespace {

constexpr int kTopDirs = 40;
constexpr int kSubDirsPerTop = 49;  // 40 + 40 * 49 = 2,000 directories
constexpr int kFilesPerDir = 50;    // 100,000 files
constexpr int kRounds = 5;

// Makes the benchmark tree below root; returns the number of files made.
int MakeTree(const std::filesystem::path& root) {
  int files = 0;
  char name[64];
  auto make_files = [&](const std::filesystem::path& dir) {
    for (int f = 0; f < kFilesPerDir; ++f) {
      std::snprintf(name, sizeof name, "file%03d.%s", f, f % 3 == 0 ? "txt" : "dat");
      std::FILE* out = std::fopen((dir / name).c_str(), "w");
      if (out == nullptr)
        return;
      std::fprintf(out, "%d\n", f);
      std::fclose(out);
      ++files;
    }
  };
  for (int t = 0; t < kTopDirs; ++t) {
    std::snprintf(name, sizeof name, "top%02d", t);
    const std::filesystem::path top = root / name;
    std::filesystem::create_directory(top);
    make_files(top);
    for (int s = 0; s < kSubDirsPerTop; ++s) {
      std::snprintf(name, sizeof name, "sub%02d", s);
      std::filesystem::create_directory(top / name);
      make_files(top / name);
    }
  }
  return files;
}

struct WalkFigures {
  double seconds = 0;
  std::uint64_t lines = 0;
  std::uint32_t directories = 0;
};

WalkFigures TimeWalk(const std::string& tree) {
  platform::MachineConfig config;
  config.start_directory = tree;
  config.drives = {{'C', tree}};
  platform::ResetMachine(config);
  options::SetDefaultOptions();
  options::Options.CurrentPath = "C:\\";
  WalkFigures figures;
  const auto start = std::chrono::steady_clock::now();
  if (platform::ChangeDirectory("C:\\") != platform::kDosOk)
    std::exit(1);
  run::Run.TotalDirs = 1;
  run::Run.TotalFiles = 0;
  run::Run.TotalHidden = 0;
  listing::Listing.FileCount = 0;
  run::Run.DirList.Clear();
  run::WalkTree([&] {
    figures.lines += listing::Listing.FileCount;
    ++figures.directories;
  });
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return figures;
}

double TimeLs(const std::string& tree) {
  const std::string command = "ls -lR '" + tree + "' >/dev/null";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "ls -lR failed\n");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path tree;
  bool generated = false;
  if (argc > 1) {
    tree = std::filesystem::absolute(argv[1]);
  } else {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      return 1;
    tree = pattern;
    generated = true;
    const int files = MakeTree(tree);
    std::printf("generated %d files in %d directories below %s\n", files,
                kTopDirs * (1 + kSubDirsPerTop), tree.c_str());
  }

  // One untimed pass of each warms the host's directory caches.
  TimeWalk(tree.string());
  TimeLs(tree.string());
  double best_walk = 1e9, best_ls = 1e9;
  WalkFigures figures;
  for (int round = 0; round < kRounds; ++round) {
    figures = TimeWalk(tree.string());
    best_walk = std::min(best_walk, figures.seconds);
    best_ls = std::min(best_ls, TimeLs(tree.string()));
  }
  std::printf("walk: %u directories visited, %llu listing lines\n", figures.directories,
              static_cast<unsigned long long>(figures.lines));
  std::printf("best of %d   walk %8.1f ms   ls -lR %8.1f ms   walk/ls %.2f\n", kRounds,
              best_walk * 1000, best_ls * 1000, best_walk / best_ls);

  if (generated)
    std::filesystem::remove_all(tree);
  return best_walk <= best_ls ? 0 : 3;
}
