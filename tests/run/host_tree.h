/*
 * A small host directory tree in a temporary folder for walk tests, removed
 * again with the fixture. Paths are relative to the tree's root; times are
 * set in UTC (the tests run with TZ=UTC).
 */
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

class HostTree {
 public:
  HostTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-walk-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
  }
  ~HostTree() {
    // Directories made unreadable by a test must be readable again to be removed.
    for (const std::string& dir : unreadable_)
      ::chmod((root_ / dir).c_str(), 0755);
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }
  HostTree(const HostTree&) = delete;
  HostTree& operator=(const HostTree&) = delete;

  const std::filesystem::path& Root() const { return root_; }

  void Dir(const std::string& path) { std::filesystem::create_directories(root_ / path); }

  void File(const std::string& path, std::size_t size_bytes = 0) {
    std::filesystem::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path, std::ios::binary) << std::string(size_bytes, 'x');
  }

  // Sets the modification time of path to the given UTC moment.
  void Stamp(const std::string& path, int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    const timespec times[2] = {{timegm(&tm), 0}, {timegm(&tm), 0}};
    if (::utimensat(AT_FDCWD, (root_ / path).c_str(), times, 0) != 0)
      ADD_FAILURE() << path;
  }

  // Leaves path enterable but not readable.
  void MakeUnreadable(const std::string& path) {
    ::chmod((root_ / path).c_str(), 0311);
    unreadable_.push_back(path);
  }

 private:
  std::filesystem::path root_;
  std::vector<std::string> unreadable_;
};

// Runs the tests of a file in UTC.
inline void UseUtc() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

}  // namespace testing_support
