/*
 * The staged file and what an ending signal's handler may see of it: plain
 * descriptors, names and prepared texts, each set before the descriptor
 * that makes them live, and one mark saying where the gathered bytes go.
 */
#include "platform/manifest/staged_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/process/host_file_writes.h"
#include "platform/text/host_messages.h"

namespace platform {

namespace {

constexpr int kNameAttempts = 100;

// The mark: where the buffer's first byte goes in the file above bit 20,
// the chosen ending in bits 17 and 18, the gathered length below; one
// store changes all three.
constexpr int kEndingShift = 17;
constexpr int kOffsetShift = 20;
constexpr std::uint64_t kLengthMask = (std::uint64_t{1} << kEndingShift) - 1;
static_assert(StagedFile::kBufferBytes <= kLengthMask);
static_assert(StagedFile::kEndings <= 4);

std::atomic<std::uint64_t> signal_mark{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

std::uint64_t Mark(off_t offset, std::size_t length, std::size_t ending) {
  return static_cast<std::uint64_t>(offset) << kOffsetShift |
         static_cast<std::uint64_t>(ending) << kEndingShift | length;
}

// What the handler finishes; fd < 0: nothing is armed.
struct SignalView {
  volatile sig_atomic_t fd = -1;
  int folder_fd = -1;  // -1: written directly, nothing to put in place
  bool special = false;
  volatile sig_atomic_t flushed = 0;  // of a special file's buffer, written already
  const char* buffer = nullptr;
  char* link_name = nullptr;        // an unnamed file's first name; null when named
  const char* temporary = nullptr;  // a named temporary's name
  const char* early_name = nullptr;
  std::array<const char*, StagedFile::kEndings> endings{};
  std::array<std::size_t, StagedFile::kEndings> ending_bytes{};
  const char* placed_note = nullptr;
  std::size_t placed_bytes = 0;
  const char* unplaced_note = nullptr;
  std::size_t unplaced_bytes = 0;
};

SignalView view;
const StagedFile* armed_file = nullptr;
bool (*volatile before_signal_finish)() = nullptr;

// The file behind path's symbolic links; through_descriptor when one of
// them is a descriptor's own (in /proc, as /dev/stdout leads to), whose
// target is no path to write beside.
std::string TargetOf(std::string path, bool& through_descriptor) {
  through_descriptor = false;
  // As many links as the system follows; a longer chain is left to open() to refuse.
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
      return path;
    std::string next(target, static_cast<std::size_t>(length));
    if (next.rfind("/proc/", 0) == 0 || path.rfind("/proc/", 0) == 0) {
      through_descriptor = true;
      return path;
    }
    if (next.front() != '/')
      next = path.substr(0, path.rfind('/') + 1) + next;
    path = std::move(next);
  }
  return path;
}

// Another name of the same shape, its last letter moved on (no memory taken).
void NextName(char* name) {
  char* last = name + std::strlen(name) - 1;
  *last = *last == 'z' ? '0' : *last == '9' ? 'A' : *last == 'Z' ? 'a' : static_cast<char>(*last + 1);
}

// "/proc/self/fd/N" for fd in path (32 bytes), with no memory taken.
void ProcPathOf(int fd, char* path) {
  constexpr std::string_view kFolder = "/proc/self/fd/";
  std::memcpy(path, kFolder.data(), kFolder.size());
  char digits[12];
  int count = 0;
  unsigned value = static_cast<unsigned>(fd);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char* at = path + kFolder.size();
  while (count > 0)
    *at++ = digits[--count];
  *at = '\0';
}

// Puts the file open as fd at name in folder and closes fd: an unnamed file
// is linked in as link_name first (changed until it is free), then renamed
// over name, so name holds the old file or the whole new one. false with
// errno set; nothing is left at link_name. Async-signal-safe.
bool PlaceFile(int fd, int folder, char* link_name, const char* temporary, const char* name) {
  const char* placed = temporary;
  if (link_name != nullptr) {
    char proc_path[32];
    ProcPathOf(fd, proc_path);
    for (int attempt = 0; attempt < kNameAttempts && placed == nullptr; ++attempt) {
      if (::linkat(AT_FDCWD, proc_path, folder, link_name, AT_SYMLINK_FOLLOW) == 0 ||
          (errno != EEXIST && ::linkat(fd, "", folder, link_name, AT_EMPTY_PATH) == 0)) {
        placed = link_name;
      } else if (errno == EEXIST) {
        NextName(link_name);
      } else {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
      }
    }
    if (placed == nullptr) {
      ::close(fd);
      errno = EEXIST;
      return false;
    }
  }
  bool done = ::close(fd) == 0 && ::renameat(folder, placed, folder, name) == 0;
  if (!done) {
    const int error = errno;
    ::unlinkat(folder, placed, 0);
    errno = error;
  }
  return done;
}

// The gathered records and the chosen ending, written where the mark says.
bool WriteEndFromSignal(int fd) {
  const std::uint64_t mark = signal_mark.load();
  const std::size_t length = static_cast<std::size_t>(mark & kLengthMask);
  const std::size_t ending = static_cast<std::size_t>(mark >> kEndingShift & 3);
  const char* ending_text = view.endings[ending];
  const std::size_t ending_bytes = view.ending_bytes[ending];
  if (view.special) {
    const std::size_t flushed = static_cast<std::size_t>(view.flushed);
    return (length <= flushed || WriteAll(fd, view.buffer + flushed, length - flushed)) &&
           WriteAll(fd, ending_text, ending_bytes);
  }
  // Bytes written before are written again in the same place; anything past
  // the ending (a long record cut short) is cut off.
  const off_t offset = static_cast<off_t>(mark >> kOffsetShift);
  const off_t end = offset + static_cast<off_t>(length + ending_bytes);
  return WriteAllAt(fd, view.buffer, length, offset) &&
         WriteAllAt(fd, ending_text, ending_bytes, offset + static_cast<off_t>(length)) &&
         ::ftruncate(fd, end) == 0;
}

}  // namespace

StagedFile::StagedFile(std::string path) : path_(std::move(path)) {}

StagedFile::~StagedFile() {
  Abandon();
}

bool StagedFile::Open() {
  Abandon();
  reason_.clear();
  placed_.clear();
  buffer_.assign(kBufferBytes, '\0');
  buffered_ = 0;
  offset_ = 0;
  special_ = false;
  // A symbolic link stays: the file at its end is what is replaced. One
  // through a descriptor's own link (/dev/stdout) is written directly.
  bool through_descriptor = false;
  target_ = TargetOf(path_, through_descriptor);
  if (through_descriptor) {
    target_ = path_;
    return OpenSpecial(O_TRUNC);
  }
  early_path_ = target_ + std::string(kEarlySuffix);
  const std::size_t slash = target_.rfind('/');
  folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
  name_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  early_name_ = name_ + std::string(kEarlySuffix);
  struct stat info {};
  const bool exists = ::stat(target_.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode))
    return OpenSpecial(0);
  // A file that may not be written is not replaced behind its back.
  if (exists && ::access(target_.c_str(), W_OK) != 0) {
    reason_ = std::strerror(errno);
    return false;
  }
  folder_fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0 || !(OpenUnnamed() || (reason_.empty() && OpenNamed(name_)))) {
    if (reason_.empty())
      reason_ = std::strerror(errno);
    CloseFolder();
    return false;
  }
  // The replaced file's permissions go to the new one (owner and links cannot).
  if (exists && ::fchmod(fd_, info.st_mode & 0777) != 0) {
    Fail(errno);
    return false;
  }
  link_name_ = TemporaryNameFor(name_);
  return true;
}

bool StagedFile::OpenSpecial(int flags) {
  // Without waiting: a FIFO no program reads is refused at once.
  fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
  if (fd_ < 0) {
    const int error = errno;
    struct stat info {};
    reason_ = error == ENXIO && ::stat(target_.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)
                  ? "no program is reading the FIFO"
                  : std::strerror(error);
    return false;
  }
  const int status_flags = ::fcntl(fd_, F_GETFL);
  if (status_flags < 0 || ::fcntl(fd_, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    reason_ = std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  special_ = true;
  return true;
}

bool StagedFile::OpenUnnamed() {
  // Unnamed, it vanishes with the process however it ends, until linked in.
  fd_ = ::openat(folder_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ >= 0 && ::access("/proc/self/fd", X_OK) == 0)
    return true;
  const int error = errno;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  } else if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) {
    reason_ = std::strerror(error);
  }
  return false;
}

bool StagedFile::OpenNamed(const std::string& name) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temporary = TemporaryNameFor(name);
    fd_ = ::openat(folder_fd_, temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_path_ = folder_ + (folder_ == "/" ? "" : "/") + temporary;
      temporary_ = std::move(temporary);
      return true;
    }
    if (errno != EEXIST)
      break;
  }
  reason_ = std::strerror(errno);
  return false;
}

void StagedFile::KeepTargetOnEarlyEnd(bool keep) {
  keep_target_ = keep && !special_;
  if (armed_)
    view.early_name = keep_target_ ? early_name_.c_str() : name_.c_str();
}

void StagedFile::Arm(const std::array<std::string, kEndings>& endings, std::string_view placed,
                     std::string_view unplaced) {
  if (fd_ < 0)
    return;
  Disarm();
  endings_ = endings;
  placed_note_ = HostMessage(placed) + "\n";
  failed_note_ = HostMessage(unplaced) + "\n";
  for (std::size_t i = 0; i < kEndings; ++i) {
    view.endings[i] = endings_[i].data();
    view.ending_bytes[i] = endings_[i].size();
  }
  view.placed_note = placed_note_.data();
  view.placed_bytes = placed_note_.size();
  view.unplaced_note = failed_note_.data();
  view.unplaced_bytes = failed_note_.size();
  view.buffer = buffer_.data();
  view.special = special_;
  view.folder_fd = special_ ? -1 : folder_fd_;
  view.link_name = temporary_.empty() && !special_ ? link_name_.data() : nullptr;
  view.temporary = temporary_.empty() ? nullptr : temporary_.c_str();
  armed_ = true;
  KeepTargetOnEarlyEnd(keep_target_);
  view.flushed = 0;
  signal_mark.store(Mark(offset_, buffered_, ending_));
  std::atomic_signal_fence(std::memory_order_seq_cst);
  view.fd = fd_;
  armed_file = this;
}

void StagedFile::Disarm() {
  if (armed_file != nullptr && armed_file != this)
    return;
  view.fd = -1;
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
    if (!WriteOut(record.data(), record.size())) {
      Fail(errno);
      return;
    }
  } else {
    std::memcpy(buffer_.data() + buffered_, record.data(), record.size());
    buffered_ += record.size();
  }
  if (armed_)
    signal_mark.store(Mark(offset_, buffered_, ending_));
}

bool StagedFile::WriteOut(const char* bytes, std::size_t length) {
  if (special_)
    return WriteAll(fd_, bytes, length);
  if (!WriteAllAt(fd_, bytes, length, offset_))
    return false;
  offset_ += static_cast<off_t>(length);
  return true;
}

bool StagedFile::Flush() {
  if (special_) {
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
        view.flushed = static_cast<sig_atomic_t>(done);
    }
  } else if (!WriteAllAt(fd_, buffer_.data(), buffered_, offset_)) {
    Fail(errno);
    return false;
  }
  offset_ += static_cast<off_t>(buffered_);
  buffered_ = 0;
  // The mark first: a signal in between finds nothing left to write.
  if (armed_) {
    signal_mark.store(Mark(offset_, 0, ending_));
    view.flushed = 0;
  }
  return true;
}

void StagedFile::Fail(int error) {
  if (reason_.empty())
    reason_ = std::strerror(error);
  Abandon();
}

bool StagedFile::Commit(bool early) {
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
  if (special_) {
    if (::close(fd) != 0) {
      Fail(errno);
      return false;
    }
    placed_ = target_;
    return true;
  }
  const bool beside = early && keep_target_;
  if (!PlaceFile(fd, folder_fd_, temporary_.empty() ? link_name_.data() : nullptr,
                 temporary_.empty() ? nullptr : temporary_.c_str(),
                 (beside ? early_name_ : name_).c_str())) {
    const int error = errno;
    temporary_.clear();
    temporary_path_.clear();
    Fail(error);
    return false;
  }
  temporary_.clear();
  temporary_path_.clear();
  CloseFolder();
  placed_ = beside ? early_path_ : target_;
  return true;
}

void StagedFile::Abandon() {
  Disarm();
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty())
    ::unlinkat(folder_fd_, temporary_.c_str(), 0);
  temporary_.clear();
  temporary_path_.clear();
  CloseFolder();
}

void StagedFile::CloseFolder() {
  if (folder_fd_ >= 0)
    ::close(folder_fd_);
  folder_fd_ = -1;
}

void SetBeforeSignalFinish(bool (*hook)()) {
  before_signal_finish = hook;
}

void FinishStagedFileFromSignal() {
  if (view.fd < 0)
    return;
  bool (*const hook)() = before_signal_finish;
  // A thread still writing owns the buffer: the file is then left unwritten.
  const bool rested = hook == nullptr || hook();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int fd = view.fd;
  if (fd < 0)
    return;
  view.fd = -1;
  bool whole = rested && WriteEndFromSignal(fd);
  if (view.folder_fd < 0) {
    whole = ::close(fd) == 0 && whole;
  } else if (whole) {
    whole = PlaceFile(fd, view.folder_fd, view.link_name, view.temporary, view.early_name);
  } else {
    ::close(fd);
    if (view.temporary != nullptr)
      ::unlinkat(view.folder_fd, view.temporary, 0);
  }
  if (whole)
    WriteAll(STDERR_FILENO, view.placed_note, view.placed_bytes);
  else
    WriteAll(STDERR_FILENO, view.unplaced_note, view.unplaced_bytes);
}

}  // namespace platform
