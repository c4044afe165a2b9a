/*
 * LPT1, the printer device, as the program's PrinterStream: raw bytes, each
 * write handed to the destination at once and checked. A failed write ends
 * the program with run-time error 160. The destination (file or pipe) is
 * opened when the first byte is sent.
 */
#pragma once

#include <cstdint>
#include <string_view>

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
  // Pushes everything written to the destination.
  void Flush();
};

// The program's stream on LPT1.
extern PrinterDevice PrinterStream;

}  // namespace platform

#include <memory>
#include <string>

#include "platform/backends.h"

namespace platform {

// The destination --printer names: "|COMMAND" a pipe to sh -c COMMAND run in
// start_directory, anything else a file (relative to start_directory);
// empty: LPT1.PRN there. With screen_on_terminal a file that is the screen's
// terminal is refused when it is opened.
std::unique_ptr<PrinterDestination> MakePrinterDestination(const std::string& dest,
                                                           const std::string& start_directory,
                                                           bool screen_on_terminal = false);

// Closes LPT1 at the program's end; false when closing showed a failure.
bool ClosePrinter();

// "VORN: printout written to DEST" (a file) or "VORN: printout sent to
// |COMMAND" (a pipe) when anything was printed, else empty.
std::string PrintoutNotice();

// The place a printer failure's run-time error report names, such as
// "write to LPT1 (LPT1.PRN)" for operation "write to".
std::string PrinterErrorPlace(std::string_view operation);

}  // namespace platform
