/*
 * LPT1 as PrinterStream: bytes gathered in a buffer of 64 KB and handed to
 * the destination when it is full, after a form feed, before a key is read
 * and at the end; every hand-over is checked and a failure ends the program
 * with run-time error 160. The destination is made from the configuration
 * and opened at the first byte.
 */
#include "platform/printer/printer.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/program_end.h"
#include "platform/printer/printer_destinations.h"
#include "platform/printer/rendered_destination.h"
#include "platform/signals.h"

namespace platform {

PrinterDevice PrinterStream;

namespace {

constexpr int kPrinterErrorCode = 160;
constexpr std::string_view kDefaultPrinterFile = "LPT1.PRN";
constexpr char kFormFeed = '\f';
constexpr const char* kPdfTitle = "VORN catalogue";
constexpr const char* kPdfCreator = "VORN 5.0";

// What a signal handler may read: the destination's descriptor and how many
// gathered bytes it has not had yet.
volatile sig_atomic_t signal_fd = -1;
volatile sig_atomic_t signal_buffered = 0;
volatile sig_atomic_t signal_device = -1;

[[noreturn]] void PrinterFailed(std::string_view operation) {
  PrinterState& printer = machine.printer;
  printer.failed = true;
  printer.failure_place = PrinterErrorPlace(operation);
  printer.buffered = 0;
  signal_buffered = 0;
  RunError(kPrinterErrorCode, printer.failure_place);
}

void EnsureOpen() {
  PrinterState& printer = machine.printer;
  if (printer.opened)
    return;
  if (!printer.destination)
    printer.destination = MakePrinterDestination(machine.config);
  // An ending signal waits until the device and its descriptor are known, so
  // its handler can finish the job and no temporary file is left behind.
  const EndingSignalsHeld held;
  if (!printer.destination->Open())
    PrinterFailed("open of");
  printer.opened = true;
  signal_fd = printer.destination->Descriptor();
  signal_device = printer.destination->DevicePid();
}

// Hands the gathered bytes to the destination; false when it does not take them.
bool HandOver() {
  PrinterState& printer = machine.printer;
  if (printer.buffered == 0)
    return true;
  // A signal from here on must not write these bytes a second time.
  signal_buffered = 0;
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

void Send(std::string_view bytes) {
  if (bytes.empty())
    return;
  EnsureOpen();
  PrinterState& printer = machine.printer;
  if (!printer.destination->TakesBufferedWrites()) {
    if (!printer.destination->Write(bytes))
      PrinterFailed("write to");
    printer.bytes_sent += bytes.size();
    return;
  }
  const bool form_feed = bytes.find(kFormFeed) != std::string_view::npos;
  while (!bytes.empty()) {
    if (printer.buffered == printer.buffer.size())
      HandOverOrFail();
    const std::size_t room = printer.buffer.size() - printer.buffered;
    const std::size_t taken = std::min(room, bytes.size());
    std::memcpy(printer.buffer.data() + printer.buffered, bytes.data(), taken);
    printer.buffered += taken;
    signal_buffered = static_cast<sig_atomic_t>(printer.buffered);
    bytes.remove_prefix(taken);
  }
  // A finished page goes to the printer at once.
  if (form_feed)
    HandOverOrFail();
}

void HandOverBeforeKeyRead() {
  if (machine.printer.opened && !machine.printer.failed)
    HandOverOrFail();
}

}  // namespace

void ResetPrinter(Machine& m) {
  if (m.printer.destination && m.printer.opened)
    m.printer.destination->Close();
  m.printer.destination.reset();
  m.printer.opened = false;
  m.printer.buffered = 0;
  m.printer.bytes_sent = 0;
  m.printer.failed = false;
  m.printer.failure_place.clear();
  signal_fd = -1;
  signal_device = -1;
  signal_buffered = 0;
  SetBeforeKeyReadHook(&HandOverBeforeKeyRead);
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
  Send("\r\n");
}

void PrinterDevice::Flush() {
  if (machine.printer.opened && !machine.printer.failed)
    HandOverOrFail();
}

std::string PrinterFilePath(const std::string& dest, const std::string& start_directory) {
  if (!dest.empty() && dest.front() == '|')
    return {};
  namespace fs = std::filesystem;
  const fs::path name = dest.empty() ? fs::path(kDefaultPrinterFile) : fs::path(dest);
  std::error_code error;
  const fs::path base =
      start_directory.empty() ? fs::current_path(error) : fs::path(start_directory);
  return (name.is_absolute() ? name : base / name).lexically_normal().string();
}

std::unique_ptr<PrinterDestination> MakePrinterDestination(const MachineConfig& config) {
  const std::string& dest = config.printer;
  const std::string name = dest.empty() ? std::string(kDefaultPrinterFile) : dest;
  const PrinterFormat format = config.printer_format.value_or(FormatForDestination(name));
  const RenderSettings settings{format, config.paper.value_or(PaperFromEnvironment()),
                                PdfInfo{kPdfTitle, kPdfCreator, 0}};
  const bool screen_on_terminal = config.display == DisplayKind::Terminal;
  if (name.front() == '|') {
    std::string command = name.substr(1);
    if (format == PrinterFormat::Raw)
      return std::make_unique<PipeDestination>(std::move(command), config.start_directory);
    return RenderedDestination::ToCommand(std::move(command), config.start_directory, settings);
  }
  std::string path = PrinterFilePath(dest, config.start_directory);
  if (format == PrinterFormat::Raw)
    return std::make_unique<FileDestination>(std::move(path), name, screen_on_terminal);
  return RenderedDestination::ToFile(std::move(path), name, settings, screen_on_terminal);
}

std::string PrinterFileProblem(const std::string& path, PrinterFormat format) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode))
      return SystemReason(EISDIR);
    if (::access(path.c_str(), W_OK) != 0)
      return SystemReason(errno);
    // A rendered file is written beside its destination and renamed.
    if (format == PrinterFormat::Raw || !S_ISREG(info.st_mode))
      return {};
  } else if (errno != ENOENT) {
    return SystemReason(errno);
  }
  const std::string folder = std::filesystem::path(path).parent_path().string();
  struct stat folder_info {};
  if (::stat(folder.c_str(), &folder_info) != 0)
    return SystemReason(errno);
  if (!S_ISDIR(folder_info.st_mode))
    return SystemReason(ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return SystemReason(errno);
  return {};
}

std::vector<std::string> PrinterHostFiles() {
  std::vector<std::string> files;
  const PrinterDestination* destination = machine.printer.destination.get();
  if (destination == nullptr || destination->HostPath().empty())
    return files;
  files.push_back(destination->HostPath());
  if (const auto* rendered = dynamic_cast<const RenderedDestination*>(destination);
      rendered != nullptr && !rendered->TemporaryPath().empty()) {
    files.push_back(rendered->TemporaryPath());
  }
  return files;
}

bool ClosePrinter() {
  PrinterState& printer = machine.printer;
  if (!printer.opened || !printer.destination)
    return !printer.failed;
  if (!printer.failed && !HandOver()) {
    printer.failed = true;
    printer.failure_place = PrinterErrorPlace("write to");
  }
  printer.opened = false;
  signal_fd = -1;
  signal_device = -1;
  if (!printer.destination->Close() && !printer.failed) {
    printer.failed = true;
    printer.failure_place = PrinterErrorPlace("close of");
  }
  return !printer.failed;
}

std::string PrinterErrorPlace(std::string_view operation) {
  const PrinterDestination* destination = machine.printer.destination.get();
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
  return machine.printer.failure_place;
}

std::string PrintoutNotice(bool complete) {
  const PrinterState& printer = machine.printer;
  // After a failure the printout is not where the notice would say it is.
  if (printer.bytes_sent == 0 || !printer.destination || printer.failed)
    return {};
  const std::string path = printer.destination->HostPath();
  std::string notice = complete ? "vorn: printout " : "vorn: incomplete printout ";
  notice += path.empty() ? "sent to " + printer.destination->Describe() : "written to " + path;
  return notice;
}

void PushPrinterBufferFromSignal() {
  const int fd = signal_fd;
  int length = signal_buffered;
  signal_buffered = 0;
  const char* bytes = machine.printer.buffer.data();
  while (fd >= 0 && length > 0) {
    const ssize_t written = ::write(fd, bytes, static_cast<std::size_t>(length));
    if (written <= 0)
      break;
    bytes += written;
    length -= static_cast<int>(written);
  }
  // A rendering device finishes its file once its input ends; the program
  // ends only after that, so the file is whole when the exit status is seen.
  const pid_t device = signal_device;
  if (device > 0) {
    ::close(fd);
    while (::waitpid(device, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace platform
