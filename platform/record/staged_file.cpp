/*
 * The staged file and what an ending signal's handler may see of it: plain
 * descriptors, lengths and prepared texts, each set before the descriptor
 * that makes them live.
 */
#include "platform/record/staged_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The gathered length is in the low 24 bits, the chosen ending above them,
// so one store changes both.
constexpr int kEndingShift = 24;
constexpr sig_atomic_t kLengthMask = (1 << kEndingShift) - 1;
static_assert(StagedFile::kBufferBytes <= static_cast<std::size_t>(kLengthMask));

volatile sig_atomic_t signal_fd = -1;
volatile sig_atomic_t signal_state = 0;
volatile sig_atomic_t signal_flushed = 0;
const char* signal_buffer = nullptr;
const char* signal_temporary = nullptr;  // null: no rename
const char* signal_path = nullptr;
std::array<const char*, StagedFile::kEndings> signal_endings{};
std::array<std::size_t, StagedFile::kEndings> signal_ending_bytes{};
const StagedFile* armed_file = nullptr;
void (*volatile before_signal_finish)() = nullptr;

void WriteFromSignal(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

sig_atomic_t SignalState(std::size_t length, std::size_t ending) {
  return static_cast<sig_atomic_t>(length | ending << kEndingShift);
}

}  // namespace

StagedFile::StagedFile(std::string path) : path_(std::move(path)) {}

StagedFile::~StagedFile() {
  Abandon();
}

bool StagedFile::Open() {
  reason_.clear();
  buffer_.assign(kBufferBytes, '\0');
  buffered_ = 0;
  struct stat info {};
  const bool exists = ::stat(path_.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      reason_ = std::strerror(errno);
      return false;
    }
    return true;
  }
  // A file that may not be written is not replaced behind its back.
  if (exists && ::access(path_.c_str(), W_OK) != 0) {
    reason_ = std::strerror(errno);
    return false;
  }
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path_.substr(0, slash);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  std::string temporary = folder + "/." + name + ".XXXXXX";
  fd_ = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd_ < 0) {
    reason_ = std::strerror(errno);
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  temporary_ = std::move(temporary);
  return true;
}

void StagedFile::Arm(const std::array<std::string, kEndings>& endings) {
  if (fd_ < 0)
    return;
  Disarm();
  endings_ = endings;
  for (std::size_t i = 0; i < kEndings; ++i) {
    signal_endings[i] = endings_[i].data();
    signal_ending_bytes[i] = endings_[i].size();
  }
  signal_buffer = buffer_.data();
  signal_temporary = temporary_.empty() ? nullptr : temporary_.c_str();
  signal_path = path_.c_str();
  signal_state = SignalState(buffered_, ending_);
  signal_flushed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  signal_fd = fd_;
  armed_ = true;
  armed_file = this;
}

void StagedFile::Disarm() {
  if (armed_file != nullptr && armed_file != this)
    return;
  signal_fd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  armed_ = false;
  armed_file = nullptr;
}

void StagedFile::Write(std::string_view record, std::size_t ending) {
  if (fd_ < 0 || Failed())
    return;
  ending_ = ending < kEndings ? ending : 0;
  if (buffered_ + record.size() > buffer_.size() && !Flush())
    return;
  if (record.size() > buffer_.size()) {
    // Larger than the buffer: written at once (no record of the manifest is).
    while (!record.empty()) {
      const ssize_t written = ::write(fd_, record.data(), record.size());
      if (written < 0 && errno == EINTR)
        continue;
      if (written <= 0) {
        Fail(written < 0 ? errno : EIO);
        return;
      }
      record.remove_prefix(static_cast<std::size_t>(written));
    }
    if (armed_)
      signal_state = SignalState(0, ending_);
    return;
  }
  std::memcpy(buffer_.data() + buffered_, record.data(), record.size());
  buffered_ += record.size();
  if (armed_)
    signal_state = SignalState(buffered_, ending_);
}

bool StagedFile::Flush() {
  std::size_t done = 0;
  while (done < buffered_) {
    const ssize_t written = ::write(fd_, buffer_.data() + done, buffered_ - done);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      Fail(written < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(written);
    if (armed_)
      signal_flushed = static_cast<sig_atomic_t>(done);
  }
  // The length first: a signal in between finds nothing left to write.
  if (armed_) {
    signal_state = SignalState(0, ending_);
    signal_flushed = 0;
  }
  buffered_ = 0;
  return true;
}

void StagedFile::Fail(int error) {
  if (reason_.empty())
    reason_ = std::strerror(error);
  Abandon();
}

bool StagedFile::Commit() {
  Disarm();
  if (fd_ < 0) {
    if (reason_.empty())
      reason_ = "the file was never opened";
    return false;
  }
  if (!Flush())
    return false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 ||
      (!temporary_.empty() && ::rename(temporary_.c_str(), path_.c_str()) != 0)) {
    Fail(errno);
    return false;
  }
  temporary_.clear();
  return true;
}

void StagedFile::Abandon() {
  Disarm();
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty())
    ::unlink(temporary_.c_str());
  temporary_.clear();
}

void SetBeforeSignalFinish(void (*hook)()) {
  before_signal_finish = hook;
}

void FinishStagedFileFromSignal() {
  if (signal_fd < 0)
    return;
  if (before_signal_finish != nullptr)
    before_signal_finish();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int fd = signal_fd;
  if (fd < 0)
    return;
  signal_fd = -1;
  const sig_atomic_t state = signal_state;
  const std::size_t length = static_cast<std::size_t>(state & kLengthMask);
  const std::size_t ending = static_cast<std::size_t>(state >> kEndingShift) % StagedFile::kEndings;
  const std::size_t flushed = static_cast<std::size_t>(signal_flushed);
  if (length > flushed)
    WriteFromSignal(fd, signal_buffer + flushed, length - flushed);
  WriteFromSignal(fd, signal_endings[ending], signal_ending_bytes[ending]);
  ::close(fd);
  if (signal_temporary != nullptr)
    ::rename(signal_temporary, signal_path);
}

}  // namespace platform
