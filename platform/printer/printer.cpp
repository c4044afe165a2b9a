/*
 * LPT1 as PrinterStream: bytes gathered in a buffer of 64 KB and handed to
 * the destination when it is full, after a form feed, before a key is read
 * and at the end; every hand-over is checked and a failure ends the program
 * with run-time error 160. The destination is made from the configuration
 * and opened at the first byte.
 */
#include "platform/printer/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/pc/keyboard.h"
#include "platform/pc/pc_state.h"
#include "platform/pc/program_end.h"
#include "platform/printer/printer_destinations.h"
#include "platform/printer/printer_state.h"
#include "platform/printer/rendered_destination.h"
#include "platform/process/host_file_writes.h"
#include "platform/process/signals.h"
#include "platform/text/host_messages.h"

namespace platform {

PrinterState printer_state;
PrinterDevice PrinterStream;

namespace {

constexpr int kPrinterErrorCode = 160;
constexpr std::string_view kDefaultPrinterFile = "LPT1.PRN";
constexpr char kFormFeed = '\f';
constexpr const char* kPdfTitle = "VORN catalogue";
constexpr const char* kPdfCreator = "VORN 5.0";

constexpr std::string_view kStandardOutputDest = "-";
// A byte a name may hold that a printer takes as a control (DEL, from a
// damaged disk image) is printed as this, in its one column.
constexpr char kControlInName = '\x7F';
constexpr char kControlStandIn = '_';
// How long an ending signal's handler waits for the printer to take the last
// bytes and finish the printout before it ends the printer device.
constexpr int kSignalWaitMs = 1000;
constexpr std::string_view kSignalWaitText = "within a second";
// How long a raw command ended by SIGTERM has before SIGKILL.
constexpr long kCommandGraceMs = 200;

// What a signal handler may read, prepared when LPT1 opens: the destination's
// descriptor, how many gathered bytes it has not had yet, the printer device,
// its command and its temporary file, and the notices to print.
struct SignalView {
  volatile sig_atomic_t fd = -1;
  volatile sig_atomic_t buffered = 0;
  volatile sig_atomic_t device = -1;
  volatile sig_atomic_t command = -1;
  volatile sig_atomic_t folder = -1;
  volatile sig_atomic_t printed = 0;  // something was sent and nothing failed
  char temporary_name[256] = {};
  char notice[1024] = {};        // the printout is incomplete
  char ended_notice[1024] = {};  // the device was ended before it finished
};
SignalView signal_view;

void Prepare(char (&text)[1024], const std::string& line) {
  const std::size_t length = std::min(line.size(), sizeof text - 1);
  std::memcpy(text, line.data(), length);
  text[length] = '\0';
}

void ClearSignalView() {
  signal_view.fd = -1;
  signal_view.buffered = 0;
  signal_view.device = -1;
  signal_view.command = -1;
  signal_view.folder = -1;
  signal_view.printed = 0;
  signal_view.temporary_name[0] = '\0';
}

// "vorn: incomplete printout written to PATH" or "... sent to |COMMAND",
// whatever has been sent so far.
std::string NoticeFor(const PrinterDestination& destination, bool complete) {
  const std::string path = destination.HostPath();
  std::string notice = complete ? "vorn: printout " : "vorn: incomplete printout ";
  // One line, whatever bytes the name holds.
  notice +=
      EscapeControls(path.empty() ? "sent to " + destination.Describe() : "written to " + path);
  return notice;
}

// Prepares what a signal handler needs once the destination is open.
void PrepareSignalView(const PrinterDestination& destination) {
  ClearSignalView();
  signal_view.fd = destination.Descriptor();
  signal_view.device = destination.DevicePid();
  signal_view.command = destination.DeviceCommandPid();
  signal_view.folder = destination.DeviceFolder();
  const std::string temporary = destination.DeviceTemporaryName();
  if (temporary.size() < sizeof signal_view.temporary_name)
    std::memcpy(signal_view.temporary_name, temporary.c_str(), temporary.size() + 1);
  Prepare(signal_view.notice, NoticeFor(destination, false) + "\n");
  const std::string path = destination.HostPath();
  const std::string ended = signal_view.folder >= 0
                                ? "vorn: no printout written to " + EscapeControls(path)
                                : NoticeFor(destination, false);
  const char* ender = signal_view.device > 0 ? ": the printer device" : ": the printer command";
  Prepare(signal_view.ended_notice,
          ended + ender + " did not finish " + std::string(kSignalWaitText) + "\n");
}

[[noreturn]] void PrinterFailed(std::string_view operation) {
  PrinterState& printer = printer_state;
  printer.failed = true;
  printer.failure_place = PrinterErrorPlace(operation);
  printer.buffered = 0;
  signal_view.buffered = 0;
  signal_view.printed = 0;
  RunError(kPrinterErrorCode, printer.failure_place);
}

// Opens LPT1 at its first byte; kept out of line, away from every write's path.
[[gnu::noinline]] void Open() {
  PrinterState& printer = printer_state;
  if (!printer.destination)
    printer.destination = MakePrinterDestination(printer.config);
  // An ending signal waits until the device and its descriptor are known, so
  // its handler can finish the job and no temporary file is left behind.
  // Nothing in an open waits: a FIFO without a reader fails at once.
  const EndingSignalsHeld held;
  if (!printer.destination->Open())
    PrinterFailed("open of");
  printer.opened = true;
  printer.link_target_known = false;
  PrepareSignalView(*printer.destination);
}

void EnsureOpen() {
  if (!printer_state.opened)
    Open();
}

// Hands the gathered bytes to the destination; false when it does not take them.
bool HandOver() {
  PrinterState& printer = printer_state;
  if (printer.buffered == 0)
    return true;
  // A signal from here on must not write these bytes a second time.
  signal_view.buffered = 0;
  const bool ok =
      printer.destination->Write(std::string_view(printer.buffer.data(), printer.buffered));
  if (ok)
    printer.bytes_sent += printer.buffered;
  printer.buffered = 0;
  return ok;
}

void HandOverOrFail() {
  if (!HandOver())
    PrinterFailed("write to");
}

// Which of the bytes LPT1 acts on a run of bytes holds.
struct ControlsSeen {
  bool control_in_name = false;  // printed as its stand-in
  bool form_feed = false;        // the page goes to the printer at once
};

// Copies count bytes from `from` to `to` (apart from each other) and says
// which controls they hold, in one pass: sixteen bytes at a time, the last
// sixteen taken again where count is not a multiple of them.
ControlsSeen CopyNotingControls(const char* from, std::size_t count, char* to) {
  using Block = unsigned char __attribute__((vector_size(16)));
  using Marks = signed char __attribute__((vector_size(16)));  // -1 where a byte matched
  constexpr std::size_t kBlockBytes = sizeof(Block);
  ControlsSeen seen;
  if (count < kBlockBytes) {
    for (std::size_t i = 0; i < count; ++i) {
      const char ch = from[i];
      to[i] = ch;
      seen.control_in_name |= ch == kControlInName;
      seen.form_feed |= ch == kFormFeed;
    }
    return seen;
  }
  Marks controls{};
  Marks feeds{};
  const auto take = [&](std::size_t at) {
    Block block;
    std::memcpy(&block, from + at, kBlockBytes);
    std::memcpy(to + at, &block, kBlockBytes);
    controls |= (Marks)(block == static_cast<unsigned char>(kControlInName));
    feeds |= (Marks)(block == static_cast<unsigned char>(kFormFeed));
  };
  for (std::size_t at = 0; at + kBlockBytes <= count; at += kBlockBytes)
    take(at);
  if (count % kBlockBytes != 0)
    take(count - kBlockBytes);
  const auto any = [](const Marks& marks) {
    std::uint64_t halves[2];
    std::memcpy(halves, &marks, sizeof halves);
    return (halves[0] | halves[1]) != 0;
  };
  seen.control_in_name = any(controls);
  seen.form_feed = any(feeds);
  return seen;
}

// Hands bytes to a destination that takes them as they come; kept out of
// line, away from the buffer's path.
[[gnu::noinline]] void SendUnbuffered(std::string_view bytes) {
  std::string shown;
  if (bytes.find(kControlInName) != std::string_view::npos) {
    shown.assign(bytes);
    std::replace(shown.begin(), shown.end(), kControlInName, kControlStandIn);
    bytes = shown;
  }
  PrinterState& printer = printer_state;
  if (!printer.destination->Write(bytes))
    PrinterFailed("write to");
  printer.bytes_sent += bytes.size();
}

void Send(std::string_view bytes) {
  if (bytes.empty())
    return;
  EnsureOpen();
  PrinterState& printer = printer_state;
  signal_view.printed = 1;
  if (!printer.destination->TakesBufferedWrites()) {
    SendUnbuffered(bytes);
    return;
  }
  bool form_feed = false;
  while (!bytes.empty()) {
    if (printer.buffered == printer.buffer.size())
      HandOverOrFail();
    const std::size_t room = printer.buffer.size() - printer.buffered;
    const std::size_t taken = std::min(room, bytes.size());
    char* const to = printer.buffer.data() + printer.buffered;
    const ControlsSeen seen = CopyNotingControls(bytes.data(), taken, to);
    // Shown before a signal handler can see them.
    if (seen.control_in_name)
      std::replace(to, to + taken, kControlInName, kControlStandIn);
    form_feed |= seen.form_feed;
    printer.buffered += taken;
    signal_view.buffered = static_cast<sig_atomic_t>(printer.buffered);
    bytes.remove_prefix(taken);
  }
  // A finished page goes to the printer at once.
  if (form_feed)
    HandOverOrFail();
}

// Sends bytes that hold neither control Send looks for (a line end): while
// they fit in an open buffer, they are only copied in.
void SendPlain(std::string_view bytes) {
  PrinterState& printer = printer_state;
  if (!printer.opened || bytes.size() > printer.buffer.size() - printer.buffered ||
      !printer.destination->TakesBufferedWrites()) {
    Send(bytes);
    return;
  }
  signal_view.printed = 1;
  std::memcpy(printer.buffer.data() + printer.buffered, bytes.data(), bytes.size());
  printer.buffered += bytes.size();
  signal_view.buffered = static_cast<sig_atomic_t>(printer.buffered);
}

void HandOverBeforeKeyRead() {
  if (printer_state.opened && !printer_state.failed)
    HandOverOrFail();
}

}  // namespace

void ResetPrinter(const PrinterConfig& config) {
  PrinterState& printer = printer_state;
  printer.config = config;
  if (printer.destination && printer.opened)
    printer.destination->Close();
  printer.destination.reset();
  printer.opened = false;
  printer.link_target_known = false;
  printer.buffered = 0;
  printer.bytes_sent = 0;
  printer.failed = false;
  printer.failure_place.clear();
  ClearSignalView();
  AddBeforeKeyReadHook(&HandOverBeforeKeyRead);
}

void PrinterDevice::Write(std::string_view text) {
  Send(text);
}

void PrinterDevice::WriteChar(char ch) {
  Send(std::string_view(&ch, 1));
}

void PrinterDevice::WriteNumber(std::int32_t value, int width) {
  const std::string digits = std::to_string(value);
  const std::size_t columns = width > 0 ? static_cast<std::size_t>(width) : 0;
  Send(std::string(columns > digits.size() ? columns - digits.size() : 0, ' ') + digits);
}

void PrinterDevice::WriteLine() {
  SendPlain("\r\n");
}

void PrinterDevice::Flush() {
  if (printer_state.opened && !printer_state.failed)
    HandOverOrFail();
}

std::string PrinterFilePath(const std::string& dest, const std::string& start_directory) {
  if ((!dest.empty() && dest.front() == '|') || dest == kStandardOutputDest)
    return {};
  namespace fs = std::filesystem;
  const fs::path name = dest.empty() ? fs::path(kDefaultPrinterFile) : fs::path(dest);
  std::error_code error;
  const fs::path base =
      start_directory.empty() ? fs::current_path(error) : fs::path(start_directory);
  return (name.is_absolute() ? name : base / name).lexically_normal().string();
}

std::unique_ptr<PrinterDestination> MakePrinterDestination(const PrinterConfig& config) {
  const std::string& dest = config.printer;
  const std::string name = dest.empty() ? std::string(kDefaultPrinterFile) : dest;
  const PrinterFormat format = config.printer_format.value_or(FormatForDestination(name));
  const RenderSettings settings{format, config.paper.value_or(PaperFromEnvironment()),
                                PdfInfo{kPdfTitle, kPdfCreator, 0}};
  const bool screen_on_terminal = pc_state.config.display == DisplayKind::Terminal;
  if (name.front() == '|') {
    std::string command = name.substr(1);
    if (format == PrinterFormat::Raw)
      return std::make_unique<PipeDestination>(std::move(command), pc_state.config.start_directory);
    return RenderedDestination::ToCommand(std::move(command), pc_state.config.start_directory, settings);
  }
  if (name == kStandardOutputDest) {
    if (format == PrinterFormat::Raw)
      return std::make_unique<StandardOutputDestination>(screen_on_terminal);
    return RenderedDestination::ToStandardOutput(settings, screen_on_terminal);
  }
  std::string path = PrinterFilePath(dest, pc_state.config.start_directory);
  if (format == PrinterFormat::Raw)
    return std::make_unique<FileDestination>(std::move(path), name, screen_on_terminal);
  return RenderedDestination::ToFile(std::move(path), name, settings, screen_on_terminal);
}

std::optional<std::string> PrinterDestinationOf(std::string_view text, std::string& expected) {
  if (text.empty() || text == "|") {
    expected = "a file or |COMMAND";
    return std::nullopt;
  }
  return std::string(text);
}

std::string PrinterFileProblem(const std::string& path, PrinterFormat format) {
  // Written through its links: the file at their end is the one to check.
  const std::string target = FileBehindLinks(path);
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode))
      return SystemReason(EISDIR);
    if (::access(target.c_str(), W_OK) != 0)
      return SystemReason(errno);
    // A rendered file is written in its folder and put in place at the end.
    if (format == PrinterFormat::Raw || !S_ISREG(info.st_mode))
      return {};
  } else if (errno != ENOENT) {
    return SystemReason(errno);
  }
  const std::string folder = std::filesystem::path(target).parent_path().string();
  struct stat folder_info {};
  if (::stat(folder.c_str(), &folder_info) != 0)
    return SystemReason(errno);
  if (!S_ISDIR(folder_info.st_mode))
    return SystemReason(ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return SystemReason(errno);
  return {};
}

void PrinterHostFiles(std::vector<std::string>& files) {
  PrinterState& printer = printer_state;
  // The strings files holds are written over, so that asking again takes no memory.
  std::size_t count = 0;
  const auto put = [&](const std::string& file) {
    if (count == files.size())
      files.emplace_back();
    files[count++].assign(file);
  };
  const PrinterDestination* destination = printer.destination.get();
  const std::string& path = destination != nullptr ? destination->HostPath() : std::string();
  if (!path.empty()) {
    put(path);
    // Through a link the printout lands in another file, which is the printout
    // too; while the destination is open, that file stays the one it opened.
    if (!printer.opened || !printer.link_target_known) {
      printer.link_target = FileBehindLinks(path);
      printer.link_target_known = printer.opened;
    }
    if (printer.link_target != path)
      put(printer.link_target);
    if (const auto* rendered = dynamic_cast<const RenderedDestination*>(destination);
        rendered != nullptr && !rendered->TemporaryPath().empty()) {
      put(rendered->TemporaryPath());
    }
  }
  files.resize(count);
}

std::vector<std::string> PrinterHostFiles() {
  std::vector<std::string> files;
  PrinterHostFiles(files);
  return files;
}

bool ClosePrinter() {
  PrinterState& printer = printer_state;
  if (!printer.opened || !printer.destination)
    return !printer.failed;
  if (!printer.failed && !HandOver()) {
    printer.failed = true;
    printer.failure_place = PrinterErrorPlace("write to");
  }
  printer.opened = false;
  printer.link_target_known = false;
  // A signal meanwhile still sees the device (and ends it if it stalls),
  // but has no bytes left to write.
  signal_view.fd = -1;
  if (!printer.destination->Close() && !printer.failed) {
    printer.failed = true;
    printer.failure_place = PrinterErrorPlace("close of");
  }
  ClearSignalView();
  return !printer.failed;
}

std::string PrinterErrorPlace(std::string_view operation) {
  const PrinterDestination* destination = printer_state.destination.get();
  std::string place(operation);
  place += " LPT1 (";
  place += destination ? destination->Describe() : std::string(kDefaultPrinterFile);
  place += ")";
  if (const std::string reason = destination ? destination->FailureReason() : std::string();
      !reason.empty()) {
    place += ": " + reason;
  }
  return place;
}

std::string PrinterFailurePlace() {
  return printer_state.failure_place;
}

std::string PrintoutNotice(bool complete) {
  const PrinterState& printer = printer_state;
  // After a failure the printout is not where the notice would say it is.
  if (printer.bytes_sent == 0 || !printer.destination || printer.failed)
    return {};
  return NoticeFor(*printer.destination, complete);
}

namespace {

// Milliseconds from now until deadline (CLOCK_MONOTONIC), at least 0.
int MsUntil(const timespec& deadline) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ms =
      (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000LL;
  return ms > 0 ? static_cast<int>(ms) : 0;
}

// Writes the gathered bytes to fd until deadline; false when they did not all go.
bool PushUntil(int fd, const timespec& deadline) {
  int length = signal_view.buffered;
  signal_view.buffered = 0;
  const char* bytes = printer_state.buffer.data();
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0)
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, static_cast<std::size_t>(length));
    if (written > 0) {
      bytes += written;
      length -= static_cast<int>(written);
      continue;
    }
    if (written < 0 && errno == EINTR)
      continue;
    const int left = MsUntil(deadline);
    if (written == 0 || errno != EAGAIN || left == 0)
      return false;
    pollfd ready{fd, POLLOUT, 0};
    ::poll(&ready, 1, left);
  }
  return true;
}

// Waits for the device to end until deadline; false when it still runs.
bool DeviceEndedBy(pid_t device, const timespec& deadline) {
  for (;;) {
    const pid_t waited = ::waitpid(device, nullptr, WNOHANG);
    if (waited == device || (waited < 0 && errno != EINTR))
      return true;
    const int left = MsUntil(deadline);
    if (left == 0)
      return false;
    ::poll(nullptr, 0, std::min(left, 10));
  }
}

// Ends the process group of command: SIGTERM, and SIGKILL when it is
// still there a moment later; waits for command itself.
void EndCommandGroup(pid_t command) {
  ::kill(-command, SIGTERM);
  timespec grace{};
  ::clock_gettime(CLOCK_MONOTONIC, &grace);
  grace.tv_nsec += kCommandGraceMs * 1000000L;
  if (grace.tv_nsec >= 1000000000L) {
    grace.tv_sec += 1;
    grace.tv_nsec -= 1000000000L;
  }
  if (!DeviceEndedBy(command, grace)) {
    ::kill(-command, SIGKILL);
    while (::waitpid(command, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void WriteText(const char* text) {
  WriteAll(STDERR_FILENO, std::string_view(text, std::strlen(text)));
}

}  // namespace

void PushPrinterBufferFromSignal() {
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += kSignalWaitMs / 1000;
  deadline.tv_nsec += (kSignalWaitMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  const int fd = signal_view.fd;
  if (fd >= 0)
    PushUntil(fd, deadline);
  // A rendering device finishes its file once its input ends; the program
  // ends after that, so the file is whole when the exit status is seen. A
  // device that does not finish in time (its command does not read) is ended
  // with its command, and its file goes with it.
  bool ended = false;
  const pid_t device = signal_view.device;
  const pid_t command = signal_view.command;
  if (device <= 0 && command > 0) {
    // A raw command is the device itself: once its input ends it has the
    // same second to finish, then it is ended with everything it started.
    if (fd >= 0)
      ::close(fd);
    if (!DeviceEndedBy(command, deadline)) {
      ended = true;
      EndCommandGroup(command);
    }
  } else if (device > 0) {
    if (fd >= 0)
      ::close(fd);
    if (!DeviceEndedBy(device, deadline)) {
      ended = true;
      ::kill(device, SIGKILL);
      if (signal_view.command > 0)
        ::kill(-signal_view.command, SIGTERM);
      while (::waitpid(device, nullptr, 0) < 0 && errno == EINTR) {
      }
      if (signal_view.folder >= 0 && signal_view.temporary_name[0] != '\0')
        ::unlinkat(signal_view.folder, signal_view.temporary_name, 0);
    }
  }
  if (signal_view.printed)
    WriteText(ended ? signal_view.ended_notice : signal_view.notice);
}

}  // namespace platform
