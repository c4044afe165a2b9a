/*
 * The program's outer control: start-up, a run over the tree, the end.
 * The program ends by throwing platform::ProgramEnd, which main catches.
 */
#pragma once

namespace run {

// Runs the program from start-up to its end; never returns.
[[noreturn]] void RunProgram();

// Start-up: option defaults, StartDir, the run stamps, the volume label,
// the start path from the command line, the page state.
void StartUp();

// One run: enters the start path, resets the totals, walks the tree and
// returns to StartDir.
void RunOnce();

// Ends the program with exit code 0, after an error or not.
[[noreturn]] void ExitProgram(bool after_error);

}  // namespace run
