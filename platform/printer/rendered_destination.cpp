/*
 * The rendering printer device: a child process forked at the first byte,
 * reading the job from a pipe. It ignores the terminal's signals and sits in
 * a process group of its own, so Ctrl+C or a hang-up that ends VORN reaches
 * it only as the end of the job. Its descriptors are 0 (the job), 1 (the
 * output), 2 (the reason of a failure) and 3 (the output's folder, when the
 * output is a file to be put in place); nothing else is open in it.
 */
#include "platform/printer/rendered_destination.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <new>
#include <optional>
#include <vector>

#include "platform/pc/pc_state.h"
#include "platform/printer/printer_interpreter.h"
#include "platform/printer/printer_state.h"
#include "platform/printer/text_writer.h"
#include "platform/process/child_process.h"
#include "platform/process/host_file_writes.h"

namespace platform {

namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;
constexpr int kDeviceDescriptors = 4;  // job, output, status, folder
constexpr int kFolderDescriptor = 3;
constexpr int kNameAttempts = 100;

// The device's own start (process/child_process.h): a process group of its
// own, default signal actions, the terminal's ignored, and its descriptors
// at 0 to 3 (each placed at 4 or above by the parent) with nothing else
// open. Empty, or the reason it could not start.
std::string BecomeDevice(int input, int output, int status, int folder) {
  static constexpr int kTerminalSignals[] = {SIGINT,  SIGQUIT, SIGHUP, SIGPIPE,
                                             SIGTSTP, SIGTTIN, SIGTTOU};
  const int sources[] = {input, output, status, folder};
  const int count = folder >= 0 ? kDeviceDescriptors : kDeviceDescriptors - 1;
  ChildSetUp set_up;
  set_up.ignored = kTerminalSignals;
  set_up.descriptors = std::span<const int>(sources, static_cast<std::size_t>(count));
  if (!SetUpChild(set_up)) {
    const std::string reason = "the printer device could not start: " + SystemReason(errno);
    WriteAll(status, reason);
    return reason;
  }
  return {};
}

// The reason a step of putting the file in place failed with error: a
// folder removed meanwhile has taken the printout with it.
std::string PlacingReason(int error) {
  return error == ENOENT ? kPrintoutMoved : SystemReason(error);
}

// Puts the finished file (descriptor 1) in place as name in folder: linked
// in under a temporary name when it has none, then renamed over name, so the
// name holds the old file or the whole new one. Closes descriptor 1.
std::string PutInPlace(int folder, const std::string& temporary, const std::string& name) {
  std::string placed = temporary;
  if (placed.empty()) {
    for (int attempt = 0; attempt < kNameAttempts && placed.empty(); ++attempt) {
      const std::string candidate = TemporaryNameFor(name);
      if (::linkat(AT_FDCWD, "/proc/self/fd/1", folder, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
              0 ||
          (errno != EEXIST &&
           ::linkat(STDOUT_FILENO, "", folder, candidate.c_str(), AT_EMPTY_PATH) == 0)) {
        placed = candidate;
      } else if (errno != EEXIST) {
        const std::string reason = PlacingReason(errno);
        ::close(STDOUT_FILENO);
        return reason;
      }
    }
    if (placed.empty()) {
      ::close(STDOUT_FILENO);
      return SystemReason(EEXIST);
    }
  }
  std::string reason;
  if (::close(STDOUT_FILENO) != 0)
    reason = SystemReason(errno);
  if (reason.empty() && ::renameat(folder, placed.c_str(), folder, name.c_str()) != 0)
    reason = PlacingReason(errno);
  if (!reason.empty())
    ::unlinkat(folder, placed.c_str(), 0);
  return reason;
}

// What the device is given to do: where its descriptors are, and for a file
// put in place, its temporary name (empty when unnamed) and final name.
struct DeviceJob {
  int input = -1;
  int output = -1;
  int status = -1;
  int folder = -1;  // -1: the output is written directly
  std::string temporary_name;
  std::string final_name;
};

[[noreturn]] void RunDevice(const DeviceJob& job, const RenderSettings& settings) {
  if (!BecomeDevice(job.input, job.output, job.status, job.folder).empty())
    ::_exit(1);
  std::string reason;
  try {
    reason = RenderPrinterJob(STDIN_FILENO, STDOUT_FILENO, settings);
  } catch (const std::bad_alloc&) {
    reason = "not enough memory";
  } catch (...) {
    reason = "the printer device failed";
  }
  if (job.folder >= 0) {
    if (reason.empty()) {
      reason = PutInPlace(kFolderDescriptor, job.temporary_name, job.final_name);
    } else {
      ::close(STDOUT_FILENO);
      if (!job.temporary_name.empty())
        ::unlinkat(kFolderDescriptor, job.temporary_name.c_str(), 0);
    }
  } else if (::close(STDOUT_FILENO) != 0 && reason.empty()) {
    reason = SystemReason(errno);
  }
  if (!reason.empty())
    WriteAll(STDERR_FILENO, reason);
  ::_exit(reason.empty() ? 0 : 1);
}

std::string ExitReason(int status) {
  if (WIFSIGNALED(status))
    return "the printer device was killed by signal " + std::to_string(WTERMSIG(status));
  return "the printer device ended with exit status " + std::to_string(WEXITSTATUS(status));
}

// Moves fd to a descriptor of kDeviceDescriptors or above, if it is below;
// false (errno set) when it cannot.
bool RaiseDescriptor(int& fd) {
  if (fd < 0 || fd >= kDeviceDescriptors)
    return true;
  const int raised = ::fcntl(fd, F_DUPFD_CLOEXEC, kDeviceDescriptors);
  if (raised < 0)
    return false;
  ::close(fd);
  fd = raised;
  return true;
}

void CloseAll(std::initializer_list<int> fds) {
  for (const int fd : fds) {
    if (fd >= 0)
      ::close(fd);
  }
}

}  // namespace

std::string RenderPrinterJob(int input_fd, int output_fd, const RenderSettings& settings) {
  PrinterInterpreter interpreter(settings.paper);
  // Made at the first page, when the job has told which printer it is for.
  std::optional<PdfWriter> pdf;
  std::size_t pages_written = 0;
  std::string reason;
  const auto start_pdf = [&]() {
    if (settings.format == PrinterFormat::Pdf && !pdf)
      pdf.emplace(output_fd, interpreter.Sheet(), settings.info);
  };
  const auto write_finished_pages = [&]() {
    for (const PrintedPage& page : interpreter.TakeFinishedPages()) {
      start_pdf();
      if (pdf) {
        if (!pdf->AddPage(page, reason))
          return false;
      } else {
        std::string text = pages_written > 0 ? "\f" : "";
        text += PageAsText(page);
        if (!WriteAll(output_fd, text)) {
          reason = SystemReason(errno);
          return false;
        }
      }
      ++pages_written;
    }
    return true;
  };

  std::vector<char> chunk(kReadChunkBytes);
  for (;;) {
    const ssize_t got = ::read(input_fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;  // the end of the job (a read error ends it too)
    interpreter.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    if (!write_finished_pages())
      return reason;
  }
  interpreter.EndJob();
  if (!write_finished_pages())
    return reason;
  start_pdf();
  if (pdf && !pdf->Finish(reason))
    return reason;
  return {};
}

std::unique_ptr<RenderedDestination> RenderedDestination::ToFile(std::string path,
                                                                 std::string description,
                                                                 RenderSettings settings,
                                                                 bool screen_on_terminal) {
  std::unique_ptr<RenderedDestination> destination(new RenderedDestination());
  destination->path_ = std::move(path);
  destination->description_ = std::move(description);
  destination->settings_ = std::move(settings);
  destination->screen_on_terminal_ = screen_on_terminal;
  return destination;
}

std::unique_ptr<RenderedDestination> RenderedDestination::ToCommand(std::string command,
                                                                    std::string working_directory,
                                                                    RenderSettings settings) {
  std::unique_ptr<RenderedDestination> destination(new RenderedDestination());
  destination->description_ = "|" + command;
  destination->command_ =
      std::make_unique<PipeDestination>(std::move(command), std::move(working_directory));
  destination->settings_ = std::move(settings);
  return destination;
}

std::unique_ptr<RenderedDestination> RenderedDestination::ToStandardOutput(
    RenderSettings settings, bool screen_on_terminal) {
  std::unique_ptr<RenderedDestination> destination(new RenderedDestination());
  destination->description_ = kStandardOutputName;
  destination->to_standard_output_ = true;
  destination->screen_on_terminal_ = screen_on_terminal;
  destination->settings_ = std::move(settings);
  return destination;
}

RenderedDestination::~RenderedDestination() {
  Close();
}

std::string RenderedDestination::TemporaryPath() const {
  if (temporary_name_.empty())
    return {};
  return folder_path_ + (folder_path_ == "/" ? "" : "/") + temporary_name_;
}

bool RenderedDestination::OpenOutputFile(int& output_fd) {
  if (to_standard_output_) {
    if (screen_on_terminal_) {
      reason_ = kScreensTerminal;
      return false;
    }
    output_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, kDeviceDescriptors);
    if (output_fd < 0)
      reason_ = SystemReason(errno);
    return output_fd >= 0;
  }
  // A symbolic link stays: the file at its end is what the printout replaces.
  target_ = FileBehindLinks(path_);
  struct stat info {};
  const bool exists = ::stat(target_.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    output_fd = OpenPrinterFile(target_, 0, description_, reason_);
    if (output_fd < 0)
      return false;
    if (screen_on_terminal_ && PrinterFileIsTheScreen(output_fd)) {
      ::close(output_fd);
      reason_ = kScreensTerminal;
      return false;
    }
    return true;
  }
  // A file that may not be written is not replaced behind its back.
  if (exists && ::access(target_.c_str(), W_OK) != 0) {
    reason_ = SystemReason(errno);
    return false;
  }
  if (!OpenTemporaryFile(output_fd))
    return false;
  // The replaced file's permissions go to the new one (owner and links cannot).
  if (exists && ::fchmod(output_fd, info.st_mode & 0777) != 0) {
    reason_ = SystemReason(errno);
    ::close(output_fd);
    CloseFolder();
    return false;
  }
  struct stat written {};
  if (::fstat(output_fd, &written) == 0)
    written_ = FileIdentity{written.st_dev, written.st_ino};
  return true;
}

bool RenderedDestination::OpenTemporaryFile(int& output_fd) {
  const std::size_t slash = target_.rfind('/');
  folder_path_ = slash == 0 ? "/" : target_.substr(0, slash);
  const std::string name = target_.substr(slash + 1);
  folder_fd_ = ::open(folder_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0) {
    reason_ = SystemReason(errno);
    return false;
  }
  // Unnamed, it vanishes with the job however the job ends; the device
  // links it in through /proc.
  output_fd = ::openat(folder_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (output_fd >= 0 && ::access("/proc/self/fd", X_OK) == 0)
    return true;
  const int error = errno;
  if (output_fd >= 0) {
    ::close(output_fd);
  } else if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) {
    reason_ = SystemReason(error);
    CloseFolder();
    return false;
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temporary = TemporaryNameFor(name);
    output_fd =
        ::openat(folder_fd_, temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (output_fd >= 0) {
      temporary_name_ = temporary;
      return true;
    }
    if (errno != EEXIST)
      break;
  }
  reason_ = SystemReason(errno);
  CloseFolder();
  return false;
}

void RenderedDestination::CloseFolder() {
  if (folder_fd_ >= 0)
    ::close(folder_fd_);
  folder_fd_ = -1;
}

bool RenderedDestination::Open() {
  settings_.info.created = pc_state.clock ? pc_state.clock->Now() : std::time(nullptr);
  int output = -1;
  if (command_) {
    if (!command_->Open()) {
      reason_ = command_->FailureReason();
      return false;
    }
    output = command_->ReleaseInput();
  } else if (!OpenOutputFile(output)) {
    return false;
  }
  int input[2] = {-1, -1};
  int status[2] = {-1, -1};
  const auto give_up = [&](int error) {
    reason_ = SystemReason(error);
    CloseAll({input[0], input[1], status[0], status[1], output});
    if (!temporary_name_.empty())
      ::unlinkat(folder_fd_, temporary_name_.c_str(), 0);
    temporary_name_.clear();
    CloseFolder();
    return false;
  };
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(status, O_CLOEXEC) != 0)
    return give_up(errno);
  // The device puts its descriptors at 0 to 3; none may start there.
  for (int* fd : {&input[0], &output, &status[1], &folder_fd_}) {
    if (!RaiseDescriptor(*fd))
      return give_up(errno);
  }
  const DeviceJob job{input[0],   output,          status[1],
                      folder_fd_, temporary_name_, target_.substr(target_.rfind('/') + 1)};
  // The device must run none of the program's handlers (a second end of
  // the manifest, a terminal given back twice).
  const pid_t device = ForkWithSignalsHeld();
  if (device == 0)
    RunDevice(job, settings_);
  if (device < 0)
    return give_up(errno);
  CloseAll({input[0], status[1], output});
  input_fd_ = input[1];
  status_fd_ = status[0];
  device_ = device;
  return true;
}

bool RenderedDestination::Write(std::string_view bytes) {
  if (input_fd_ >= 0 && WriteAll(input_fd_, bytes))
    return true;
  // The device has gone: its own reason says why.
  const int error = input_fd_ >= 0 ? errno : EBADF;
  if (input_fd_ >= 0) {
    ::close(input_fd_);
    input_fd_ = -1;
  }
  if (WaitForDevice())
    reason_ = SystemReason(error);
  return false;
}

bool RenderedDestination::WaitForDevice() {
  if (device_ <= 0)
    return reason_.empty();
  int status = 0;
  const pid_t waited = WaitForChild(device_, status);
  device_ = -1;
  std::string message;
  char chunk[512];
  ssize_t got;
  while ((got = ::read(status_fd_, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0)
      message.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(status_fd_);
  status_fd_ = -1;
  const bool succeeded = waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!succeeded) {
    reason_ = !message.empty() ? message : ExitReason(status);
    // A device that was killed had no chance to remove its file.
    if (!temporary_name_.empty())
      ::unlinkat(folder_fd_, temporary_name_.c_str(), 0);
  }
  temporary_name_.clear();
  CloseFolder();
  return succeeded;
}

bool RenderedDestination::Close() {
  if (input_fd_ >= 0) {
    ::close(input_fd_);
    input_fd_ = -1;
  }
  const bool device_ran = device_ > 0;
  // The notice will name the path: the file put in place must be there.
  if (WaitForDevice() && device_ran && written_ && !StillAtPath(path_, *written_))
    reason_ = kPrintoutMoved;
  written_.reset();
  if (command_ && !command_->Close() && reason_.empty())
    reason_ = command_->FailureReason();
  return reason_.empty();
}

}  // namespace platform
