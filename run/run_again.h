/*
 * The question after each run: run again, and if so whether the printed page
 * numbers restart at 1. Asked in a small box with a shadow over the listing
 * window (screen rows 5-9, columns 10-49).
 */
#pragma once

namespace run {

// Asks whether to run again (only "y" or "Y" is yes) and, on yes, whether to
// restart the page numbers; true for another run.
bool AskRunAgain();

}  // namespace run
