/*
 * The program's outer control: start-up, the runs (options screen, walk,
 * totals, back to the start directory, the run-again question) and the end.
 * The program ends by throwing platform::ProgramEnd, which main catches.
 */
#pragma once

#include <string>

namespace run {

// Runs the program from start-up to its end; never returns.
[[noreturn]] void RunProgram();

// Start-up: the lower layers, the saved text mode and attribute, the base
// window, StartDir, the run stamps, the volume label, the start path from
// the command line, the intro screen, the listing window and the page state.
void StartUp();

// One run: the options screen (Esc there ends the program), then CatalogueRun.
void RunOnce();

// A run after its options screen: the floppy heading, the walk with the
// cursor hidden, the totals block, and the return to StartDir. A
// start_problem says why the start directory could not be entered: then
// nothing is walked (a box's disk that lacks the box's start path).
void CatalogueRun(const std::string& start_problem = {});

// Writes the exit lines into the listing window: the error line, or the
// volume, drive and path after changing back to StartDir.
void WriteExitLines(bool after_error);

// Ends the program: the page in progress ejected, the exit lines, then the
// screen given back in the text mode and attribute found at start-up. The
// exit code is 0, or 1 with a message when directories were left out of the
// catalogue.
[[noreturn]] void ExitProgram(bool after_error);

}  // namespace run
