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

// The floppy name line: 88 - length(FloppyName) hyphens, "> " and FloppyName,
// then the line end.
void PrintFloppyNameLine();

}  // namespace listing
