/*
 * Bringing the virtual PC up on the host and taking it down again: the
 * back-ends named by the configuration (terminal or no display, terminal or
 * key script, system clock, printer file or pipe), and at the end the
 * terminal given back, the printer closed and the closing messages printed.
 */
#pragma once

#include "platform/host/command_line.h"
#include "platform/machine/machine.h"
#include "platform/pc/program_end.h"

namespace platform {

// Resets the machine from config and starts its back-ends. A terminal that
// cannot be had ends the program with a message (exit status 2).
void StartMachine(const MachineConfig& config);

// Takes the machine down after the program ended with end: brings the
// display up to date, gives the terminal back (keeping the last screen visible after a toolkit
// failure report when keep_last_screen), closes LPT1, and prints the run-time error report, the
// program's message and where the printout went on standard error. Returns the exit status.
int StopMachine(const ProgramEnd& end, bool keep_last_screen);

// Searches the catalogue for --find (or lists its duplicates), with no
// machine, drive or screen. Returns the exit status.
int RunFindFromCommandLine(const CommandLine& command_line);

// The exit status when the host has not enough memory for the program.
inline constexpr int kOutOfMemoryStatus = 203;

// Takes the machine down after the host ran out of memory (std::bad_alloc):
// the terminal given back, LPT1 closed, "vorn: not enough memory" on standard
// error. Returns kOutOfMemoryStatus.
int StopMachineForLackOfMemory();

}  // namespace platform
