/*
 * The run of a box (--box): the options screen once, with Floppy Yes, the
 * first disk's Floppy Name and Prompts During Print No already chosen; then
 * every disk of the box in turn from the same start directory, each under
 * its own Floppy Name, the page numbers going on; the run-again question at
 * the end.
 */
#pragma once

#include <string>
#include <vector>

namespace run {

// Runs the program over the box from start-up to its end; never returns.
[[noreturn]] void RunBox();

// What the box changed on its way (names with control characters), one
// line each for the closing message.
const std::vector<std::string>& BoxRunNotes();

}  // namespace run
