/*
 * The directories the runs could not catalogue: the section that closes a
 * run's printout, the line under the heading of a directory not read whole,
 * and the closing message for standard error once the terminal is given
 * back.
 */
#pragma once

#include <string>

#include "run/run_state.h"

namespace run {

// The exit status of a program whose catalogue left directories out.
inline constexpr int kIncompleteCatalogueStatus = 1;

// The line printed after the path heading of a directory whose search
// ended with the DOS error status; some_listed tells that entries before
// the failure are listed; host_reason is the system's reason, when the host
// gave one.
std::string UnreadNote(int status, bool some_listed, const std::string& host_reason = {});

// At the end of a printed run: the section listing every directory the run
// left out (Run.MissedInRun), counted in Run.Missed.OnPaper, and every file
// it found damaged (noted since Run.DamageNotesAtStart).
void PrintMissedInRun();

// The message's lines (each starting "vorn: "), or empty when nothing was missed.
std::string MissedDirectoriesMessage(const MissedDirectories& missed);

}  // namespace run
