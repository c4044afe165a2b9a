/*
 * The rendering printer device: a child process forked at the first byte,
 * reading the job from a pipe. It ignores the terminal's signals and sits in
 * a process group of its own, so Ctrl+C or a hang-up that ends VORN reaches
 * it only as the end of the job.
 */
#include "platform/printer/rendered_destination.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/printer/printer_interpreter.h"
#include "platform/printer/text_writer.h"

namespace platform {

namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;
constexpr int kHighDescriptor = 10;

// The device's own start: default signal actions, the terminal's ignored,
// and only the job's three descriptors kept, as 0 (job), 1 (output) and 2
// (the reason of a failure).
void BecomeDevice(int input, int output, int status) {
  ::setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int n = 1; n < NSIG; ++n)
    ::signal(n, SIG_DFL);
  for (const int n : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
    ::signal(n, SIG_IGN);
  input = ::fcntl(input, F_DUPFD, kHighDescriptor);
  output = ::fcntl(output, F_DUPFD, kHighDescriptor);
  status = ::fcntl(status, F_DUPFD, kHighDescriptor);
  ::dup2(input, STDIN_FILENO);
  ::dup2(output, STDOUT_FILENO);
  ::dup2(status, STDERR_FILENO);
  ::close_range(3, ~0U, 0);
}

[[noreturn]] void RunDevice(int input, int output, int status, const std::string& temporary,
                            const std::string& final_path, const RenderSettings& settings) {
  BecomeDevice(input, output, status);
  std::string reason;
  try {
    reason = RenderPrinterJob(STDIN_FILENO, STDOUT_FILENO, settings);
  } catch (...) {
    reason = "the printer device failed";
  }
  if (::close(STDOUT_FILENO) != 0 && reason.empty())
    reason = SystemReason(errno);
  if (!temporary.empty()) {
    if (reason.empty() && ::rename(temporary.c_str(), final_path.c_str()) != 0)
      reason = SystemReason(errno);
    if (!reason.empty())
      ::unlink(temporary.c_str());
  }
  if (!reason.empty())
    WriteAllTo(STDERR_FILENO, reason);
  ::_exit(reason.empty() ? 0 : 1);
}

std::string ExitReason(int status) {
  if (WIFSIGNALED(status))
    return "the printer device was killed by signal " + std::to_string(WTERMSIG(status));
  return "the printer device ended with exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::string RenderPrinterJob(int input_fd, int output_fd, const RenderSettings& settings) {
  PrinterInterpreter interpreter(settings.paper);
  std::optional<PdfWriter> pdf;
  if (settings.format == PrinterFormat::Pdf)
    pdf.emplace(output_fd, interpreter.Sheet(), settings.info);
  std::size_t pages_written = 0;
  std::string reason;
  const auto write_finished_pages = [&]() {
    for (const PrintedPage& page : interpreter.TakeFinishedPages()) {
      if (pdf) {
        if (!pdf->AddPage(page, reason))
          return false;
      } else {
        std::string text = pages_written > 0 ? "\f" : "";
        text += PageAsText(page);
        if (!WriteAllTo(output_fd, text)) {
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

RenderedDestination::~RenderedDestination() {
  Close();
}

bool RenderedDestination::OpenOutputFile(int& output_fd) {
  struct stat info {};
  const bool exists = ::stat(path_.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    output_fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (output_fd < 0) {
      reason_ = SystemReason(errno);
      return false;
    }
    if (screen_on_terminal_ && PrinterFileIsTheScreen(output_fd)) {
      ::close(output_fd);
      reason_ = kScreensTerminal;
      return false;
    }
    return true;
  }
  // A file that may not be written is not replaced behind its back.
  if (exists && ::access(path_.c_str(), W_OK) != 0) {
    reason_ = SystemReason(errno);
    return false;
  }
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == 0 ? "/" : path_.substr(0, slash);
  std::string temporary = folder + "/." + path_.substr(slash + 1) + ".XXXXXX";
  output_fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (output_fd < 0) {
    reason_ = SystemReason(errno);
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(output_fd, 0666 & ~mask);
  temporary_path_ = temporary;
  return true;
}

bool RenderedDestination::Open() {
  settings_.info.created = machine.clock ? machine.clock->Now() : std::time(nullptr);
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
  int input[2];
  int status[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(status, O_CLOEXEC) != 0) {
    reason_ = SystemReason(errno);
    ::close(output);
    return false;
  }
  const pid_t device = ::fork();
  if (device < 0) {
    reason_ = SystemReason(errno);
    for (const int fd : {input[0], input[1], status[0], status[1], output})
      ::close(fd);
    if (!temporary_path_.empty())
      ::unlink(temporary_path_.c_str());
    temporary_path_.clear();
    return false;
  }
  if (device == 0) {
    ::close(input[1]);
    ::close(status[0]);
    RunDevice(input[0], output, status[1], temporary_path_, path_, settings_);
  }
  ::close(input[0]);
  ::close(status[1]);
  ::close(output);
  input_fd_ = input[1];
  status_fd_ = status[0];
  device_ = device;
  return true;
}

bool RenderedDestination::Write(std::string_view bytes) {
  if (input_fd_ >= 0 && WriteAllTo(input_fd_, bytes))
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
    if (!temporary_path_.empty())
      ::unlink(temporary_path_.c_str());
  }
  temporary_path_.clear();
  return succeeded;
}

bool RenderedDestination::Close() {
  if (input_fd_ >= 0) {
    ::close(input_fd_);
    input_fd_ = -1;
  }
  WaitForDevice();
  if (command_ && !command_->Close() && reason_.empty())
    reason_ = command_->FailureReason();
  return reason_.empty();
}

}  // namespace platform
