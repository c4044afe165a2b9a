/*
 * Ending the program: the ProgramEnd each way throws, and the run-time error
 * report text.
 */
#include "platform/pc/program_end.h"

#include <cstdio>

namespace platform {

void Halt(int exit_code) {
  throw ProgramEnd{exit_code, {}, {}, false};
}

void HaltShowingScreen(int exit_code) {
  throw ProgramEnd{exit_code, {}, {}, true};
}

void HaltWithMessage(int exit_code, std::string_view message) {
  throw ProgramEnd{exit_code, {}, std::string(message), false};
}

std::string RunErrorReport(int code, std::string_view place) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", code % 1000);
  std::string report = "Runtime error ";
  report += digits;
  report += " at ";
  report += place;
  report += ".";
  return report;
}

void RunError(int code, std::string_view place) {
  throw ProgramEnd{code, RunErrorReport(code, place), {}, false};
}

}  // namespace platform
