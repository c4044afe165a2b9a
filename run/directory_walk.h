/*
 * The walk over a directory tree: each directory is read into FileLines,
 * listed, and its subdirectories join DirList, the sorted table of full
 * paths still to visit; the smallest pending path is always visited next.
 * A pending directory that cannot be entered is skipped, one whose search
 * fails is listed with what was read before the failure; both are noted for
 * the run's printout and the end of the program.
 */
#pragma once

#include <functional>
#include <string_view>

#include "platform/text/bounded_string.h"

namespace run {

// Lists the directory CurrentPath names (the current directory) and every
// directory below it that can be entered; afterwards CurrentPath names the
// last one visited.
void WalkTree();

// Called once per visited directory, after its scan, in place of its screen
// and printed listings.
using DirectoryVisitor = std::function<void()>;

// The same walk with visit standing in for the listings (tests, benchmark).
void WalkTree(const DirectoryVisitor& visit);

// Reads the current directory into FileLines and appends its subdirectories
// to DirList, advancing the run totals; then sorts both tables. A
// subdirectory whose DOS path would pass 64 characters is counted and listed
// but not added. Run.ScanError tells whether the search ended early.
void ScanDirectory();

// Drops DirList[1]; only called with DirCount() > 0.
void RemoveFirstDir();

// Sets label to the volume label of the current drive, or leaves it as it
// is when the drive has none.
void ReadVolumeLabel(platform::BoundedString<11>& label);

// Changes the current directory to path; a failure ends the program with the
// run-time error report for the change (code 3), naming the DOS and host paths.
void ChangeDirectoryOrFail(std::string_view path);

}  // namespace run
