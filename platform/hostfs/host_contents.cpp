/*
 * What a host directory tells a record of the run beyond its entries: the
 * size and free space of its file system, an entry's host name, and a
 * regular file's bytes. Files are looked at and opened relative to their
 * directory's descriptor without following links, and only regular files
 * are opened, so no device or FIFO is ever touched.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/hostfs/contents_ahead.h"
#include "platform/hostfs/host_drive.h"

namespace platform {

namespace {

constexpr std::size_t kReadChunkBytes = std::size_t{1} << 18;

constexpr const char* kChangedWhileRead = "changed while it was read";

ContentResult NotRead(int error) {
  return {ContentState::NotRead, std::strerror(error)};
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The same file with the same size and modification time: its bytes were
// not changed in between (as far as the host tells).
bool Unchanged(const struct stat& a, const struct stat& b) {
  return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A regular file opened for reading at any offset; the descriptor is its own.
class HostFileBytes : public FileBytes {
 public:
  HostFileBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~HostFileBytes() override { close(fd_); }
  HostFileBytes(const HostFileBytes&) = delete;
  HostFileBytes& operator=(const HostFileBytes&) = delete;

  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
    std::size_t done = 0;
    while (done < size && offset + done < size_) {
      const ssize_t got = pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<FileBytes> HostDrive::OpenContents(const Directory& dir,
                                                   std::string_view dos_name) {
  std::string_view held;
  if (!HostNameOf(dir, dos_name, held))
    return nullptr;
  const std::string host_name(held);
  const int fd = openat(HostDirectoryFd(dir), host_name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat opened {};
  // Only a regular file: never a device or FIFO.
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<HostFileBytes>(fd, static_cast<std::uint64_t>(opened.st_size));
}

VolumeIdentity HostDrive::Identity() {
  VolumeIdentity identity;
  identity.file_system = "host";
  identity.format = "host directory";
  struct statvfs volume {};
  if (!Root().empty() && statvfs(Root().c_str(), &volume) == 0) {
    identity.total_bytes = static_cast<std::uint64_t>(volume.f_blocks) * volume.f_frsize;
    identity.free_bytes = static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
  }
  return identity;
}

EntryDetails HostDrive::Details(const Directory& dir, std::string_view dos_name) {
  EntryDetails details;
  FillDetails(dir, dos_name, details);
  return details;
}

ContentResult ReadHostFile(int dir_fd, const char* host_name, std::size_t chunk_bytes,
                           const ContentSink& sink, struct stat& opened) {
  struct stat before {};
  if (fstatat(dir_fd, host_name, &before, AT_SYMLINK_NOFOLLOW) != 0)
    return NotRead(errno);
  if (!S_ISREG(before.st_mode))
    return {ContentState::Unavailable, "not a regular file"};
  const int fd = openat(dir_fd, host_name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return NotRead(errno);
  // Swapped for something else between the look and the open: not read.
  if (fstat(fd, &opened) != 0 || !SameFile(opened, before) || !S_ISREG(opened.st_mode)) {
    close(fd);
    return {ContentState::NotRead, kChangedWhileRead};
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  static thread_local std::vector<std::uint8_t> buffer;
  if (buffer.size() < chunk_bytes)
    buffer.resize(chunk_bytes);
  std::uint64_t bytes_read = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), chunk_bytes);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      return NotRead(error);
    }
    if (got == 0)
      break;
    bytes_read += static_cast<std::uint64_t>(got);
    try {
      sink(buffer.data(), static_cast<std::size_t>(got));
    } catch (...) {
      close(fd);
      throw;
    }
  }
  // The sums stand for the file only when it held still while it was read:
  // no other size, no new bytes, and still the file at its name.
  struct stat after {};
  struct stat named {};
  const bool held_still =
      fstat(fd, &after) == 0 && Unchanged(opened, after) &&
      bytes_read == static_cast<std::uint64_t>(opened.st_size) &&
      fstatat(dir_fd, host_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, opened);
  close(fd);
  if (!held_still)
    return {ContentState::NotRead, kChangedWhileRead};
  return {ContentState::Read, {}};
}

bool HostFileUnchanged(int dir_fd, const char* host_name, const struct stat& opened) {
  struct stat now {};
  return fstatat(dir_fd, host_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && Unchanged(opened, now);
}

ContentResult HostDrive::ReadContents(const Directory& dir, std::string_view dos_name,
                                      const ContentSink& sink) {
  std::string_view held;
  if (!HostNameOf(dir, dos_name, held))
    return NotRead(ENOENT);
  const std::string host_name(held);
  struct stat opened {};
  return ReadHostFile(HostDirectoryFd(dir), host_name.c_str(), kReadChunkBytes, sink, opened);
}

void HostDrive::SumContentsAhead(const ContentRequest& request) {
  if (SumPool::Shared().Enabled())
    contents_ahead_.Start(request);
}

void HostDrive::SumContents(const Directory& dir, std::string_view dos_name,
                            const ContentRequest& request, ContentSummer& summer,
                            SummedContents& out) {
  std::string_view held;
  if (contents_ahead_.Enabled() && HostNameOf(dir, dos_name, held) &&
      contents_ahead_.Take(HostDirectoryFd(dir), held, out))
    return;
  Drive::SumContents(dir, dos_name, request, summer, out);
}

}  // namespace platform
