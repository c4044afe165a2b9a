/*
 * make_tree: builds a benchmark tree of 8.3-named files below a new folder.
 *
 *   make_tree ROOT FILES            FILES spread evenly over directories of
 *                                   about 49 files each, in top directories
 *                                   of 50 subdirectories each (100,000 files:
 *                                   2,040 directories below the root)
 *   make_tree ROOT FILES --flat     FILES in the one directory ROOT/FLAT
 *
 * ROOT must not exist yet. The files are sparse, of sizes from 0 to 99,999
 * bytes: they take inodes but no blocks. Prints the number of files and
 * directories made.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr long kFilesPerDirectory = 49;
constexpr long kSubDirectoriesPerTop = 50;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "make_tree: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0)
    Fail("cannot make " + path);
}

void MakeFile(const std::string& path, long number) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0)
    Fail("cannot make " + path);
  if (ftruncate(fd, number * 7919 % 100000) != 0 || close(fd) != 0)
    Fail("cannot size " + path);
}

// Makes the top and sub directories; returns them all, in the order made.
std::vector<std::string> MakeDirectories(const std::string& root, long files) {
  const long wanted = (files + kFilesPerDirectory - 1) / kFilesPerDirectory;
  long tops = wanted / (kSubDirectoriesPerTop + 1);
  if (tops < 1)
    tops = 1;
  std::vector<std::string> directories;
  char name[32];
  for (long t = 0; t < tops; ++t) {
    std::snprintf(name, sizeof name, tops > 100 ? "/top%03ld" : "/top%02ld", t);
    const std::string top = root + name;
    MakeDirectory(top);
    directories.push_back(top);
    for (long s = 0; s < kSubDirectoriesPerTop; ++s) {
      std::snprintf(name, sizeof name, "/sub%02ld", s);
      MakeDirectory(top + name);
      directories.push_back(top + name);
    }
  }
  return directories;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (argc == 4 && std::string_view(argv[3]) != "--flat") || argc > 4) {
    std::fprintf(stderr, "usage: make_tree ROOT FILES [--flat]\n");
    return 2;
  }
  const std::string root = argv[1];
  const long files = std::atol(argv[2]);
  if (files < 1 || files > 10'000'000) {
    std::fprintf(stderr, "make_tree: FILES must be 1 to 10000000\n");
    return 2;
  }
  MakeDirectory(root);
  const bool flat = argc == 4;
  const std::vector<std::string> directories =
      flat ? std::vector<std::string>{root + "/flat"} : MakeDirectories(root, files);
  if (flat)
    MakeDirectory(directories.front());

  // File n goes to directory n mod count, numbered within it.
  const long count = static_cast<long>(directories.size());
  char name[32];
  for (long n = 0; n < files; ++n) {
    const char* pattern = flat ? "/f%07ld.%s" : "/file%03ld.%s";
    std::snprintf(name, sizeof name, pattern, n / count, n % 3 == 0 ? "txt" : "dat");
    MakeFile(directories[static_cast<std::size_t>(n % count)] + name, n);
  }
  std::printf("%ld files in %ld director%s\n", files, count, count == 1 ? "y" : "ies");
  return 0;
}
