// Whole writes and temporary names.
#include "platform/process/host_file_writes.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform {

bool WriteAll(int fd, const void* bytes, std::size_t length) {
  const char* at = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t written = ::write(fd, at, length);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      if (written == 0)
        errno = EIO;
      return false;
    }
    at += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

bool WriteAllAt(int fd, const void* bytes, std::size_t length, off_t offset) {
  const char* at = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t written = ::pwrite(fd, at, length, offset);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      if (written == 0)
        errno = EIO;
      return false;
    }
    at += written;
    offset += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

std::string TemporaryNameFor(const std::string& name) {
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    const auto seed =
        static_cast<unsigned long>(::getpid()) ^ static_cast<unsigned long>(std::clock());
    for (std::size_t i = 0; i < sizeof random; ++i)
      random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string temporary = "." + name + ".";
  for (const unsigned char byte : random)
    temporary += kLetters[byte % (sizeof kLetters - 1)];
  return temporary;
}

}  // namespace platform
