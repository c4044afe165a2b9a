// The temporary host tree and the time helpers for tests.
#include "tests/support/host_tree.h"

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace testing_support {

namespace {

// Keeps a temporary directory tree for as long as its HostTree object lives, and holds helpers for
// times, the time zone and dropping root. The constructor sets root_, and the other methods make
// or change entries by paths relative to the tree. Their failed system calls come here, where the
// text of errno goes into the exception.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

HostTree::HostTree() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
  // mkdtemp replaces the Xs in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr)
    Fail("mkdtemp", pattern);
  // Tests compare host paths with the root, so it must hold no links (the
  // temp directory may be one).
  char* resolved = realpath(pattern.c_str(), nullptr);
  if (resolved == nullptr)
    Fail("realpath", pattern);
  root_ = resolved;
  free(resolved);
}

HostTree::~HostTree() {
  // Directories without read, write or search permission could not be emptied, so the paths Chmod
  // recorded are opened up before the removal. The error code keeps remove_all from throwing out
  // of a destructor.
  for (const std::string& path : restricted_)
    chmod(path.c_str(), 0700);
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void HostTree::Dir(const std::string& relative) {
  std::filesystem::create_directories(Path(relative));
}

void HostTree::File(const std::string& relative, off_t size_bytes) {
  std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
  const int fd = open(Path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    Fail("cannot make", relative);
  const bool sized = ftruncate(fd, size_bytes) == 0;
  close(fd);
  if (!sized)
    Fail("cannot size", relative);
}

void HostTree::Symlink(const std::string& target, const std::string& relative) {
  if (symlink(target.c_str(), Path(relative).c_str()) != 0)
    Fail("symlink", relative);
}

void HostTree::Fifo(const std::string& relative) {
  if (mkfifo(Path(relative).c_str(), 0644) != 0)
    Fail("mkfifo", relative);
}

void HostTree::Chmod(const std::string& relative, mode_t mode) {
  if (chmod(Path(relative).c_str(), mode) != 0)
    Fail("chmod", relative);
  restricted_.push_back(Path(relative));
}

void HostTree::SetTime(const std::string& relative, std::time_t time) {
  const timespec times[2] = {{time, 0}, {time, 0}};
  // For a symbolic link this sets the time of the link itself, not of its target.
  if (utimensat(AT_FDCWD, Path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    Fail("utimensat", relative);
}

std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so December 1999 is 99 and 11; timegm ignores TZ.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return timegm(&tm);
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  if (const char* old = getenv("TZ")) {
    // Copied because setenv may invalidate the pointer; had_old_ tells an empty TZ from an unset
    // one.
    old_ = old;
    had_old_ = true;
  }
  setenv("TZ", zone, 1);
  tzset();
}

void GiveUpRoot() {
  constexpr uid_t kNobody = 65534;
  // The user ID goes last, since without root the process may no longer change its groups.
  if (::geteuid() == 0 &&
      (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
       ::setresuid(kNobody, kNobody, kNobody) != 0)) {
    std::fprintf(stderr, "could not give up root\n");
    std::_Exit(2);
  }
}

ScopedTimeZone::~ScopedTimeZone() {
  if (had_old_) {
    setenv("TZ", old_.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace testing_support
