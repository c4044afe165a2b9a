/*
 * LPT1 as PrinterStream: every write goes to the destination at once and is
 * checked at once; a failure ends the program with run-time error 160. The
 * destination is made from the configuration and opened at the first byte.
 */
#include "platform/printer/printer.h"

#include <string>

#include "platform/pc/machine.h"
#include "platform/pc/program_end.h"
#include "platform/printer/printer_destinations.h"

namespace platform {

PrinterDevice PrinterStream;

namespace {

constexpr int kPrinterErrorCode = 160;
constexpr std::string_view kDefaultPrinterFile = "LPT1.PRN";

[[noreturn]] void PrinterFailed(std::string_view operation) {
  machine.printer.failed = true;
  RunError(kPrinterErrorCode, PrinterErrorPlace(operation));
}

void EnsureOpen() {
  PrinterState& printer = machine.printer;
  if (printer.opened)
    return;
  if (!printer.destination) {
    printer.destination =
        MakePrinterDestination(machine.config.printer, machine.config.start_directory,
                               machine.config.display == DisplayKind::Terminal);
  }
  if (!printer.destination->Open())
    PrinterFailed("open of");
  printer.opened = true;
}

void Send(std::string_view bytes) {
  if (bytes.empty())
    return;
  EnsureOpen();
  if (!machine.printer.destination->Write(bytes))
    PrinterFailed("write to");
  machine.printer.bytes_sent += bytes.size();
}

}  // namespace

void ResetPrinter(Machine& m) {
  if (m.printer.destination && m.printer.opened)
    m.printer.destination->Close();
  m.printer.destination.reset();
  m.printer.opened = false;
  m.printer.bytes_sent = 0;
  m.printer.failed = false;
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

// Writes are unbuffered, so there is nothing left to push.
void PrinterDevice::Flush() {}

std::unique_ptr<PrinterDestination> MakePrinterDestination(const std::string& dest,
                                                           const std::string& start_directory,
                                                           bool screen_on_terminal) {
  if (!dest.empty() && dest.front() == '|') {
    return std::make_unique<PipeDestination>(dest.substr(1), start_directory);
  }
  const std::string name = dest.empty() ? std::string(kDefaultPrinterFile) : dest;
  std::string path = name;
  if (name.front() != '/' && !start_directory.empty()) {
    path = start_directory;
    if (path.back() != '/')
      path += '/';
    path += name;
  }
  return std::make_unique<FileDestination>(path, name, screen_on_terminal);
}

bool ClosePrinter() {
  PrinterState& printer = machine.printer;
  if (!printer.opened || !printer.destination)
    return true;
  printer.opened = false;
  if (!printer.destination->Close())
    printer.failed = true;
  return !printer.failed;
}

std::string PrinterErrorPlace(std::string_view operation) {
  std::string place(operation);
  place += " LPT1 (";
  place += machine.printer.destination ? machine.printer.destination->Describe()
                                       : std::string(kDefaultPrinterFile);
  place += ")";
  return place;
}

std::string PrintoutNotice() {
  const PrinterState& printer = machine.printer;
  // After a failure the printout is not where the notice would say it is.
  if (printer.bytes_sent == 0 || !printer.destination || printer.failed)
    return {};
  const std::string where = printer.destination->Describe();
  const bool pipe = !where.empty() && where.front() == '|';
  return std::string("VORN: printout ") + (pipe ? "sent to " : "written to ") + where;
}

}  // namespace platform
