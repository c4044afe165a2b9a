/*
 * Test support for work on host files: a small directory tree in a
 * temporary folder under the system temp directory (directories, files of
 * given sizes, modification times, links, FIFOs, permission bits), removed
 * with everything in it when the test ends; UTC moments and a time zone set
 * for the length of a test.
 */
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

namespace testing_support {

// A temporary host directory tree; paths are relative to its root, and ""
// names the root itself. Any failure to build it throws std::runtime_error.
class HostTree {
 public:
  HostTree();
  HostTree(const HostTree&) = delete;
  HostTree& operator=(const HostTree&) = delete;
  ~HostTree();

  // The root as an absolute path with no links in it.
  const std::string& Root() const { return root_; }
  // The host path of relative.
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  // Makes the directory and any missing parents.
  void Dir(const std::string& relative);
  // Makes a file of size_bytes (sparse, so large sizes cost nothing), with any missing parents.
  void File(const std::string& relative, off_t size_bytes = 0);
  // Makes relative a symbolic link to target.
  void Symlink(const std::string& target, const std::string& relative);
  void Fifo(const std::string& relative);
  // Sets the mode bits; the tree gives full access back to the owner before removal.
  void Chmod(const std::string& relative, mode_t mode);
  // Sets the modification time (of a link itself, not its target).
  void SetTime(const std::string& relative, std::time_t time);

 private:
  std::string root_;
  std::vector<std::string> restricted_;
};

// A moment given in UTC.
std::time_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// In a child process of a test run as root, takes nobody's rights in place
// of root's, so permission bits count; exits with status 2 when it cannot.
// Does nothing for another user.
void GiveUpRoot();

// Sets TZ for the test and puts the old value back afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
  ~ScopedTimeZone();

 private:
  std::string old_;
  bool had_old_ = false;
};

}  // namespace testing_support
