/*
 * The printed page header: the eject of the page in progress, the title line
 * in normal pitch, the floppy line, the attribute key, the column headings
 * and the path. The header counts 8 lines of PrinterLine.
 */
#pragma once

namespace listing {

// Starts a new printed page with its header; PrinterLine becomes 8 and
// PageNumber advances.
void PrintPageHeader();

// The first lines of a printed page, PrintPageHeader's and the back
// matter's: the eject of the page in progress (when PrinterLine is not 0),
// the title line with the run stamps and PageNumber in normal pitch, and an
// empty line that turns condensed printing on. Counts nothing.
void PrintPageTitle();

// The floppy name line: 88 - length(FloppyName) hyphens, "> " and FloppyName,
// then the line end.
void PrintFloppyNameLine();

}  // namespace listing
