/*
 * Toolkit failures: window operations that cannot do what they are asked
 * call the procedure in WindowErrorHook with a code. ReportWindowError, the
 * procedure installed at start-up, shows the failure in a box in the middle
 * of the screen and halts with exit status 1, leaving the report visible.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace toolkit {

enum class WindowError : std::uint8_t {
  NotEnoughHeap = 1,
  TooManyWindows = 2,
  TooManyVirtualWindows = 3,
  PermOutOfOrder = 4,
  NoWindowToRemove = 5,
  HiddenNotFound = 6,
  VirtualNotFound = 7,
  PageNotAvailable = 8,
};

using WindowErrorProc = void (*)(WindowError code);

// The exit status after a failure report.
inline constexpr int kWindowFailureStatus = 1;

// The failure procedure; empty until start-up installs ReportWindowError.
extern WindowErrorProc WindowErrorHook;

// The error layer's start-up: installs ReportWindowError in WindowErrorHook.
void InitWindowErrors();

// Calls the procedure in WindowErrorHook, if any, with code.
void RaiseWindowError(WindowError code);

// The message shown for code; empty for a code outside 1-8.
std::string_view WindowErrorMessage(WindowError code);

// Shows the failure box over the screen as it stands and ends the program.
[[noreturn]] void ReportWindowError(WindowError code);

}  // namespace toolkit
