/*
 * make_tree: builds a benchmark tree of 8.3-named files below a new folder.
 *
 *   make_tree ROOT FILES            FILES spread evenly over directories of
 *                                   about 49 files each, in top directories
 *                                   of 50 subdirectories each (100,000 files:
 *                                   2,040 directories below the root)
 *   make_tree ROOT FILES --flat     FILES in the one directory ROOT/FLAT
 *   make_tree ROOT FILES --flat-long
 *                                   FILES in ROOT/FLAT, three in four with
 *                                   long names (about 19 characters on average)
 *   make_tree ROOT FILES --big-with-subdirs
 *                                   FILES long-named photos in ROOT/PHOTOS
 *                                   beside FILES / 60 subdirectories of 5 files
 *   make_tree ROOT FILES --big-root FILES long-named photos in ROOT, and 300
 *                                   directories of 10 files in ROOT/OTHER
 *   make_tree ROOT FILES --deep     chains of directories 28 deep, 10 files
 *                                   in each
 *   make_tree ROOT FILES --empty-dirs
 *                                   FILES empty directories in ROOT
 *
 * ROOT must not exist yet. The files are sparse, of sizes from 0 to 99,999
 * bytes: they take inodes but no blocks. Prints the number of files and
 * directories made.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// A directory of files named as a camera names photos (8.3 aliases for all).
void MakePhotos(const std::string& directory, long files) {
  char name[48];
  for (long n = 0; n < files; ++n) {
    std::snprintf(name, sizeof name, "/IMG_2023%02ld%02ld_%06ld.jpg", 1 + n / 100000 % 12,
                  1 + n / 4000 % 28, n);
    MakeFile(directory + name, n);
  }
}

// A directory of files, three in four with long names of 22 characters
// and one in four with 8.3 names of 12: about 19 on average.
void MakeLongNames(const std::string& directory, long files) {
  char name[48];
  for (long n = 0; n < files; ++n) {
    if (n % 4 == 0) {
      std::snprintf(name, sizeof name, "/n%07ld.txt", n / 4);
    } else {
      std::snprintf(name, sizeof name, "/Minutes %07ld v%ld.txt", n, n % 4);
    }
    MakeFile(directory + name, n);
  }
}

// Directories named by pattern and number in parent, each with files files.
void MakeSmallDirectories(const std::string& parent, const char* pattern, long count, long files) {
  char name[32];
  for (long d = 0; d < count; ++d) {
    std::snprintf(name, sizeof name, pattern, d);
    const std::string directory = parent + name;
    MakeDirectory(directory);
    for (long f = 0; f < files; ++f) {
      std::snprintf(name, sizeof name, "/file%03ld.txt", f);
      MakeFile(directory + name, d * files + f);
    }
  }
}

// Chains of directories 28 deep ("\C000\D\D..." stays within DOS's 64
// characters), 10 files in each; returns the directories made.
long MakeChains(const std::string& root, long files) {
  constexpr long kDepth = 28;
  constexpr long kFilesEach = 10;
  const long chains = (files + kDepth * kFilesEach - 1) / (kDepth * kFilesEach);
  char name[32];
  for (long c = 0; c < chains; ++c) {
    std::snprintf(name, sizeof name, "/c%03ld", c);
    std::string directory = root + name;
    for (long depth = 0; depth < kDepth; ++depth) {
      if (depth > 0)
        directory += "/d";
      MakeDirectory(directory);
      for (long f = 0; f < kFilesEach; ++f) {
        std::snprintf(name, sizeof name, "/file%03ld.txt", f);
        MakeFile(directory + name, f);
      }
    }
  }
  return chains * kDepth;
}

// The trees of the other shapes; false for an unknown shape.
bool MakeShape(std::string_view shape, const std::string& root, long files) {
  long files_made = files;
  long directories = 0;
  if (shape == "--big-with-subdirs") {
    MakeDirectory(root + "/photos");
    MakePhotos(root + "/photos", files);
    directories = 1 + std::max(1L, files / 60);
    MakeSmallDirectories(root + "/photos", "/sub%04ld", directories - 1, 5);
    files_made += (directories - 1) * 5;
  } else if (shape == "--flat-long") {
    MakeDirectory(root + "/flat");
    MakeLongNames(root + "/flat", files);
    directories = 1;
  } else if (shape == "--big-root") {
    MakePhotos(root, files);
    MakeDirectory(root + "/other");
    MakeSmallDirectories(root + "/other", "/d%03ld", 300, 10);
    directories = 301;
    files_made += 3000;
  } else if (shape == "--deep") {
    directories = MakeChains(root, files);
    files_made = directories * 10;
  } else if (shape == "--empty-dirs") {
    MakeSmallDirectories(root, "/d%06ld", files, 0);
    directories = files;
    files_made = 0;
  } else {
    return false;
  }
  std::printf("%ld files in %ld directories\n", files_made, directories);
  return true;
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr,
                 "usage: make_tree ROOT FILES "
                 "[--flat|--flat-long|--big-with-subdirs|--big-root|--deep|--empty-dirs]\n");
    return 2;
  }
  const std::string root = argv[1];
  const long files = std::atol(argv[2]);
  if (files < 1 || files > 10'000'000) {
    std::fprintf(stderr, "make_tree: FILES must be 1 to 10000000\n");
    return 2;
  }
  MakeDirectory(root);
  const std::string_view shape = argc == 4 ? argv[3] : "";
  if (!shape.empty() && shape != "--flat") {
    if (MakeShape(shape, root, files))
      return 0;
    std::fprintf(stderr, "make_tree: unknown shape %s\n", argv[3]);
    return 2;
  }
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
