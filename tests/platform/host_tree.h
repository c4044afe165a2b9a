/*
 * Test support for the DOS side: a small host directory tree in a temporary
 * folder (files of given sizes and times, links, FIFOs, permission bits),
 * removed with everything in it when the test ends.
 */
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

class HostTree {
 public:
  HostTree() {
    char pattern[] = "/tmp/vorn-dos-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    char* resolved = realpath(pattern, nullptr);
    root_ = resolved;
    free(resolved);
  }
  HostTree(const HostTree&) = delete;
  HostTree& operator=(const HostTree&) = delete;
  ~HostTree() {
    for (const std::string& path : restricted_)
      chmod(path.c_str(), 0700);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  void Dir(const std::string& relative) { std::filesystem::create_directories(Path(relative)); }

  void File(const std::string& relative, off_t size_bytes = 0) {
    const int fd = open(Path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, size_bytes) != 0)
      throw std::runtime_error("cannot make " + relative);
    close(fd);
  }

  void Symlink(const std::string& target, const std::string& relative) {
    if (symlink(target.c_str(), Path(relative).c_str()) != 0)
      throw std::runtime_error("symlink");
  }

  void Fifo(const std::string& relative) {
    if (mkfifo(Path(relative).c_str(), 0644) != 0)
      throw std::runtime_error("mkfifo");
  }

  // Sets the mode bits; the tree gives its directories full access back at the end.
  void Chmod(const std::string& relative, mode_t mode) {
    if (chmod(Path(relative).c_str(), mode) != 0)
      throw std::runtime_error("chmod");
    restricted_.push_back(Path(relative));
  }

  // Sets the modification time (of a link itself, not its target).
  void SetTime(const std::string& relative, std::time_t time) {
    const timespec times[2] = {{time, 0}, {time, 0}};
    if (utimensat(AT_FDCWD, Path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
      throw std::runtime_error("utimensat");
    }
  }

 private:
  std::string root_;
  std::vector<std::string> restricted_;
};

// A moment given in UTC.
inline std::time_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return timegm(&tm);
}

// Sets TZ for the test and puts the old value back afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = getenv("TZ"))
      old_ = old;
    had_old_ = getenv("TZ") != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_old_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string old_;
  bool had_old_ = false;
};

}  // namespace testing_support
