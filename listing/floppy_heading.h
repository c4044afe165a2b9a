/*
 * What the run loop puts on paper around its runs: the floppy heading (or
 * the three-line advance past a full page) at the start of a run, the line
 * under it that says a disk could not be catalogued, and the eject of the
 * page in progress before page numbers restart and at the end.
 */
#pragma once

#include <string_view>

namespace listing {

// Start of a run: with Floppy and Print on and a page in progress (PrinterLine
// 1..72), prints the floppy heading and adds 3 to PrinterLine; above 72 only
// adds 3 (stopping at 255), so the run's first directory starts a new page.
void StartRunOnPaper();

// Under the heading of a disk that could not be catalogued, one counted
// line, condensed: "Not catalogued: " and reason (UTF-8, printed in code
// page 437, control characters as "_"). A new page header comes first when
// no page is in progress or the heading was passed over (PrinterLine above
// 75, a full page).
void PrintNotCatalogued(std::string_view reason);

// When a page is in progress (PrinterLine not 0), sends FormFeedCodes (no
// line end), flushes, and leaves no page in progress; whether the last run
// printed does not matter, only what is on the paper.
void EjectPageInProgress();

}  // namespace listing
