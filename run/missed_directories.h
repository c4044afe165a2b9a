/*
 * The closing message about the directories the runs could not catalogue,
 * for standard error once the terminal is given back.
 */
#pragma once

#include <string>

#include "run/run_state.h"

namespace run {

// The exit status of a program whose catalogue left directories out.
inline constexpr int kIncompleteCatalogueStatus = 1;

// The message's lines (each starting "vorn: "), or empty when nothing was missed.
std::string MissedDirectoriesMessage(const MissedDirectories& missed);

}  // namespace run
