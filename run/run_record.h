/*
 * The program's side of the record of a run (platform/record): where each
 * run's disk begins and ends, under which name, and the pages it was
 * printed on, which only the program knows.
 */
#pragma once

#include <string>

namespace run {

// At start-up: the record learns the pages of printed lines from the
// listing, and the back matter takes the record when --box or --index asks
// for it.
void StartRunRecord();

// A run's disk begins, after its options screen and before its floppy
// heading: named by its Floppy Name, or by its drive and label. problem says
// why nothing of it is listed, when the program knows.
void NoteDiskBegun(const std::string& problem = {});

// Under a printed disk's heading, when the back matter is wanted and the
// disk could not be catalogued: the line that says why, so its empty
// listing is not taken for an empty disk.
void PrintDiskProblem();

// The run's disk is done, its totals printed.
void NoteDiskEnded();

// At the end, before the last page is ejected: the back matter, when it is
// wanted, a disk was catalogued and the last run prints.
void PrintBackMatterIfWanted();

// The closing message's lines about the record (each starting "vorn: "):
// the disks that could not be catalogued, those catalogued damaged, the
// host files that could not be read for their sums, what the box left out
// or changed; empty when none.
std::string RecordClosingMessage();

// The lines naming the files of the box's folders that were passed over
// (each starting "vorn: "), which change no exit status; empty when none.
std::string PassedOverMessage();

}  // namespace run
