/*
 * LPT1, the printer device, as the program's PrinterStream: raw bytes,
 * gathered in a buffer of 64 KB and handed to the destination when it is
 * full, after each form feed, before each key is read and at the end, every
 * hand-over checked. A failure ends the program with run-time error 160. The
 * destination (file, pipe, or a device rendering PDF or text) is opened when
 * the first byte is sent.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/backends.h"
#include "platform/printer/printer_output.h"

namespace platform {

class PrinterDevice {
 public:
  // Writes text unchanged.
  void Write(std::string_view text);
  // Writes one character.
  void WriteChar(char ch);
  // Writes value in decimal, right-aligned in width columns (wider when needed).
  void WriteNumber(std::int32_t value, int width);
  // Ends the line: CR LF.
  void WriteLine();
  // Hands everything written to the destination.
  void Flush();
};

// The program's stream on LPT1.
extern PrinterDevice PrinterStream;

// The destination config.printer names: "|COMMAND" a pipe to sh -c COMMAND
// run in the start directory, "-" standard output, anything else a file
// (relative to the start directory; empty: LPT1.PRN there), as raw bytes or rendered as PDF or
// text by config.printer_format (by default the name's suggestion) on
// config.paper. With the terminal display a file that is the screen's
// terminal is refused when it is opened.
std::unique_ptr<PrinterDestination> MakePrinterDestination(const PrinterConfig& config);

// The absolute path of the printer file dest names (empty: LPT1.PRN) from
// start_directory, lexically normal; empty for a pipe and for standard output.
std::string PrinterFilePath(const std::string& dest, const std::string& start_directory);

// The destination text names for LPT1 (--printer: a file, |COMMAND or -);
// none, with what is expected, when it names none.
std::optional<std::string> PrinterDestinationOf(std::string_view text, std::string& expected);

// Why the printer file at path (absolute) cannot be written in format ("No
// such file or directory", "Permission denied"), or empty when it can.
std::string PrinterFileProblem(const std::string& path, PrinterFormat format);

// The host files LPT1 writes to now: the destination file, the file at the end
// of its links, and while a rendered job runs a temporary file it has a name.
// Empty for a pipe and for standard output.
std::vector<std::string> PrinterHostFiles();
// The same in files, its strings reused.
void PrinterHostFiles(std::vector<std::string>& files);

// Hands the gathered bytes on and closes LPT1 at the program's end; false
// when that showed a failure (PrinterFailurePlace says where).
bool ClosePrinter();

// "vorn: printout written to /ABS/PATH" (a file) or "vorn: printout sent to
// |COMMAND" (a pipe) for a complete printout; "vorn: incomplete printout
// written to ..." when the program ended before its printout was done;
// empty when nothing was sent or the printer failed.
std::string PrintoutNotice(bool complete = true);

// The place a printer failure's run-time error report names, such as
// "write to LPT1 (out.prn): No space left on device" for operation "write to".
std::string PrinterErrorPlace(std::string_view operation);

// The place of the failure LPT1 met, with its reason.
std::string PrinterFailurePlace();

// From a signal handler, as the program dies: writes the gathered bytes with
// write(2) only, so a file or the printer device gets all that was printed,
// waits for the printer device to finish the printout, and says on standard
// error that the printout is incomplete. A printer that has not taken the
// bytes, or a device that has not finished, within a second is given up: the
// device and its command are ended and the device's file removed. A raw
// command (--printer '|cmd') is waited for in the same way, then ended with
// its process group (SIGTERM, then SIGKILL).
void PushPrinterBufferFromSignal();

}  // namespace platform
