/*
 * The verified manifest on a descriptor: a read buffer that can seek, the
 * copy of a pipe into an unnamed temporary file, the index and the rows of
 * one disk read again.
 */
#include "platform/manifest/manifest_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <istream>

#include "platform/process/host_file_writes.h"

namespace platform {

namespace {

constexpr std::size_t kReadBytes = 64 * 1024;

}  // namespace

int OpenUnnamedTemporaryFile(std::string& reason) {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0')
    folder = "/tmp";
  int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0)
    return fd;
  // Without unnamed files there: a named one, removed at once.
  std::string name = std::string(folder) + "/vorn.XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    reason = std::string("cannot make a temporary file in ") + folder + ": " + std::strerror(errno);
    return -1;
  }
  ::unlink(name.c_str());
  return fd;
}

// A read buffer over the descriptor that seeks: reading it never changes
// the file, and a seek only moves where the next read starts.
class ManifestFile::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr())
      return traits_type::to_int_type(*gptr());
    file_offset_ += egptr() - eback();
    ssize_t got = 0;
    do
      got = ::pread(fd_, bytes_.data(), bytes_.size(), file_offset_);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
      setg(bytes_.data(), bytes_.data(), bytes_.data());
      return traits_type::eof();
    }
    setg(bytes_.data(), bytes_.data(), bytes_.data() + got);
    return traits_type::to_int_type(*gptr());
  }

  pos_type seekoff(off_type offset, std::ios_base::seekdir from,
                   std::ios_base::openmode /*which*/) override {
    const off_type here = file_offset_ + (gptr() - eback());
    if (from == std::ios_base::cur)
      return SeekTo(here + offset);
    if (from == std::ios_base::beg)
      return SeekTo(offset);
    return pos_type(off_type(-1));
  }

  pos_type seekpos(pos_type position, std::ios_base::openmode /*which*/) override {
    return SeekTo(off_type(position));
  }

 private:
  pos_type SeekTo(off_type offset) {
    if (offset < 0)
      return pos_type(off_type(-1));
    const off_type here = file_offset_ + (gptr() - eback());
    if (offset != here) {
      file_offset_ = offset;
      setg(bytes_.data(), bytes_.data(), bytes_.data());
    }
    return pos_type(offset);
  }

  int fd_;
  off_type file_offset_ = 0;  // of the buffer's first byte
  std::array<char, kReadBytes> bytes_{};
};

ManifestFile::ManifestFile() = default;

ManifestFile::~ManifestFile() {
  if (fd_ >= 0)
    ::close(fd_);
}

bool ManifestFile::CopyToTemporary(std::string& reason) {
  const int copy = OpenUnnamedTemporaryFile(reason);
  if (copy < 0)
    return false;
  std::array<char, kReadBytes> bytes{};
  for (;;) {
    const ssize_t got = ::read(fd_, bytes.data(), bytes.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      reason = std::strerror(errno);
      ::close(copy);
      return false;
    }
    if (got == 0)
      break;
    if (!WriteAll(copy, bytes.data(), static_cast<std::size_t>(got))) {
      reason = std::string("cannot copy it into a temporary file: ") + std::strerror(errno);
      ::close(copy);
      return false;
    }
  }
  ::close(fd_);
  fd_ = copy;
  return true;
}

std::optional<Manifest> ManifestFile::Open(const std::string& path, ManifestProblem& problem) {
  problem = {};
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
    problem.reason = std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    problem.reason = std::strerror(EISDIR);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode) && !CopyToTemporary(problem.reason))
    return std::nullopt;
  buffer_ = std::make_unique<Buffer>(fd_);
  std::istream in(buffer_.get());
  std::optional<Manifest> index = ReadManifestIndexFrom(in, problem);
  if (index)
    format_ = index->format;
  return index;
}

bool ManifestFile::ReadEntries(const ManifestDisk& disk, std::vector<ManifestEntry>& entries,
                               std::string& reason) {
  if (!buffer_) {
    reason = "the manifest is not open";
    return false;
  }
  std::istream in(buffer_.get());
  return ReadManifestDiskFrom(in, format_, disk, entries, reason);
}

}  // namespace platform
