/*
 * Ending the program. Both ways throw ProgramEnd, which main() (or a test)
 * catches: the terminal is then given back, the printer closed, and a
 * run-time error report or message, if any, printed on standard error.
 */
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct ProgramEnd {
  int exit_code = 0;
  std::string report;   // "Runtime error NNN at PLACE." for standard error, or empty
  std::string message;  // a plain message for standard error ("key script ran out"), or empty
  bool keep_last_screen = false;  // a failure report stays visible after the terminal is given back
};

// Ends the program with exit_code, leaving the last screen visible.
[[noreturn]] void HaltShowingScreen(int exit_code);

// Ends the program with exit_code and a message for standard error.
[[noreturn]] void HaltWithMessage(int exit_code, std::string_view message);

// Ends the program with exit_code (the run-time's Halt).
[[noreturn]] void Halt(int exit_code);

// Ends the program with the run-time error report: "Runtime error ", code in
// three digits, " at ", place, "."; the exit status is code.
[[noreturn]] void RunError(int code, std::string_view place);

// The report text RunError prints, without the line end.
std::string RunErrorReport(int code, std::string_view place);

}  // namespace platform
