/*
 * File, pipe and memory destinations for LPT1. Writes loop until every byte
 * is taken, so a short write is never mistaken for success.
 */
#include "platform/printer/printer_destinations.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/pc/pc_state.h"
#include "platform/printer/printer_state.h"
#include "platform/process/child_process.h"
#include "platform/process/host_file_writes.h"

namespace platform {

namespace {

// "ended with exit status 3" or "was killed by signal 9" for a child's wait status.
std::string ExitReason(int status) {
  if (WIFSIGNALED(status))
    return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "ended with exit status " + std::to_string(WEXITSTATUS(status));
}

// Writes all of bytes to fd (-1 when closed); false with the reason kept.
bool WriteKeepingReason(int fd, std::string_view bytes, std::string& reason) {
  if (fd >= 0 && WriteAll(fd, bytes))
    return true;
  reason = SystemReason(fd >= 0 ? errno : EBADF);
  return false;
}

// Makes the open descriptor fd block again; false (errno set) when it cannot.
bool MakeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool IsFifo(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

}  // namespace

std::optional<FileIdentity> RegularFileIdentity(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink == 0)
    return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

bool StillAtPath(const std::string& path, const FileIdentity& identity) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && FileIdentity{info.st_dev, info.st_ino} == identity;
}

std::string FileBehindLinks(std::string path) {
  // As many links as the system follows; a longer chain is left to open() to refuse.
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
      return path;
    std::string next(target, static_cast<std::size_t>(length));
    if (next.front() != '/')
      next = path.substr(0, path.rfind('/') + 1) + next;
    path = std::move(next);
  }
  return path;
}

int OpenPrinterFile(const std::string& path, int flags, const std::string& description,
                    std::string& reason) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | flags, 0666);
  if (fd < 0) {
    const int error = errno;
    reason = error == ENXIO && IsFifo(path) ? "no program is reading " + description
                                            : SystemReason(error);
    return -1;
  }
  if (!MakeBlocking(fd)) {
    reason = SystemReason(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool PrinterFileIsTheScreen(int fd) {
  if (isatty(fd))
    return true;
  struct stat file {};
  if (fstat(fd, &file) != 0)
    return false;
  for (const int standard_fd : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat standard {};
    if (fstat(standard_fd, &standard) == 0 && standard.st_dev == file.st_dev &&
        standard.st_ino == file.st_ino)
      return true;
  }
  return false;
}

pid_t WaitForChild(pid_t child, int& status) {
  pid_t waited;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited;
}

std::string SystemReason(int error) {
  return std::strerror(error);
}

FileDestination::FileDestination(std::string path, std::string description, bool screen_on_terminal)
    : path_(std::move(path)),
      description_(std::move(description)),
      screen_on_terminal_(screen_on_terminal) {}

FileDestination::~FileDestination() {
  if (fd_ >= 0)
    ::close(fd_);
}

bool FileDestination::Open() {
  fd_ = OpenPrinterFile(path_, O_CREAT | O_TRUNC, description_, reason_);
  if (fd_ < 0)
    return false;
  if (screen_on_terminal_ && PrinterFileIsTheScreen(fd_)) {
    ::close(fd_);
    fd_ = -1;
    reason_ = kScreensTerminal;
    return false;
  }
  written_ = RegularFileIdentity(fd_);
  return true;
}

bool FileDestination::Write(std::string_view bytes) {
  return WriteKeepingReason(fd_, bytes, reason_);
}

bool FileDestination::Close() {
  if (fd_ < 0)
    return true;
  // The notice will name the path: the file written must still be there.
  const bool in_place = !written_ || StillAtPath(path_, *written_);
  const int result = ::close(fd_);
  fd_ = -1;
  if (result != 0) {
    reason_ = SystemReason(errno);
    return false;
  }
  if (!in_place) {
    reason_ = kPrintoutMoved;
    return false;
  }
  return true;
}

StandardOutputDestination::StandardOutputDestination(bool screen_on_terminal)
    : screen_on_terminal_(screen_on_terminal) {}

StandardOutputDestination::~StandardOutputDestination() {
  if (fd_ >= 0)
    ::close(fd_);
}

bool StandardOutputDestination::Open() {
  if (screen_on_terminal_) {
    reason_ = kScreensTerminal;
    return false;
  }
  fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) {
    reason_ = SystemReason(errno);
    return false;
  }
  return true;
}

bool StandardOutputDestination::Write(std::string_view bytes) {
  return WriteKeepingReason(fd_, bytes, reason_);
}

bool StandardOutputDestination::Close() {
  if (fd_ < 0)
    return true;
  const int result = ::close(fd_);
  fd_ = -1;
  if (result != 0)
    reason_ = SystemReason(errno);
  return result == 0;
}

PipeDestination::PipeDestination(std::string command, std::string working_directory)
    : command_(std::move(command)), working_directory_(std::move(working_directory)) {}

PipeDestination::~PipeDestination() {
  Close();
}

bool PipeDestination::Open() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    reason_ = SystemReason(errno);
    return false;
  }
  // What the command says (lpr's job number, an error) would draw over the
  // screen; it is kept and shown once the terminal is given back.
  command_output_ = std::tmpfile();
  if (command_output_ == nullptr) {
    reason_ = SystemReason(errno);
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  const pid_t child = ForkWithSignalsHeld();
  if (child == 0)
    RunCommand(ends[0]);
  if (child < 0) {
    reason_ = SystemReason(errno);
    ::close(ends[0]);
    ::close(ends[1]);
    std::fclose(command_output_);
    command_output_ = nullptr;
    return false;
  }
  ::setpgid(child, child);  // also here, so the group exists whichever runs first
  ::close(ends[0]);
  fd_ = ends[1];
  child_ = child;
  return true;
}

[[noreturn]] void PipeDestination::RunCommand(int input) {
  // A group of its own: Ctrl+C or a hang-up that ends VORN reaches the
  // command only as the end of its input, and a command that stalls can
  // be ended with everything it started. The usual actions, with none of
  // the program's handlers; the host ignores SIGPIPE, and the command
  // should not. Its output and errors go to the file kept for them.
  const int output = ::fileno(command_output_);
  const int descriptors[] = {input, output, output};
  ChildSetUp set_up;
  set_up.keep_ignored = true;
  set_up.descriptors = descriptors;
  if (!SetUpChild(set_up))
    ::_exit(127);
  if (!working_directory_.empty() && ::chdir(working_directory_.c_str()) != 0)
    ::_exit(127);
  ::execl("/bin/sh", "sh", "-c", command_.c_str(), static_cast<char*>(nullptr));
  ::_exit(127);
}

bool PipeDestination::Write(std::string_view bytes) {
  return WriteKeepingReason(fd_, bytes, reason_);
}

int PipeDestination::ReleaseInput() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool PipeDestination::Close() {
  bool ok = true;
  if (fd_ >= 0) {
    ok = ::close(fd_) == 0;
    if (!ok)
      reason_ = SystemReason(errno);
    fd_ = -1;
  }
  if (child_ > 0) {
    int status = 0;
    const pid_t waited = WaitForChild(child_, status);
    child_ = -1;
    const bool succeeded = waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!succeeded && ok)
      reason_ = "the command ";
    reason_ += ExitReason(status);
    ok = ok && succeeded;
  }
  ReplayCommandOutput();
  return ok;
}

void PipeDestination::ReplayCommandOutput() {
  if (command_output_ == nullptr)
    return;
  std::rewind(command_output_);
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, command_output_)) > 0)
    std::fwrite(chunk, 1, got, stderr);
  std::fclose(command_output_);
  command_output_ = nullptr;
}

bool MemoryDestination::Open() {
  if (fail_open)
    return false;
  open = true;
  return true;
}

bool MemoryDestination::Write(std::string_view text) {
  if (!open)
    return false;
  if (fail_after_bytes && bytes.size() + text.size() > *fail_after_bytes) {
    bytes.append(text.substr(0, *fail_after_bytes - bytes.size()));
    failed = true;
    return false;
  }
  bytes.append(text);
  write_sizes.push_back(text.size());
  return true;
}

bool MemoryDestination::Close() {
  open = false;
  return true;
}

MemoryDestination& UseMemoryPrinter() {
  ResetPrinter(printer_state.config);
  auto memory = std::make_unique<MemoryDestination>();
  MemoryDestination& result = *memory;
  printer_state.destination = std::move(memory);
  return result;
}

}  // namespace platform
