/*
 * The walk over a directory tree: each directory is read into FileLines,
 * listed, and its subdirectories join DirList, the sorted table of full
 * paths still to visit; the smallest pending path is always visited next.
 */
#pragma once

#include <functional>
#include <string_view>

#include "platform/bounded_string.h"

namespace run {

// Lists the directory CurrentPath names (the current directory) and every
// directory below it; afterwards CurrentPath names the last one visited.
void WalkTree();

// Called once per visited directory, after its scan, in place of its screen
// and printed listings.
using DirectoryVisitor = std::function<void()>;

// The same walk with visit standing in for the listings (tests, benchmark).
void WalkTree(const DirectoryVisitor& visit);

// Reads the current directory into FileLines and appends its subdirectories
// to DirList, advancing the run totals; then sorts both tables.
void ScanDirectory();

// Drops DirList[1]; only called with DirCount > 0.
void RemoveFirstDir();

// Sets label to the volume label of the current drive, or leaves it as it
// is when the drive has none.
void ReadVolumeLabel(platform::BoundedString<11>& label);

// Changes the current directory to path; a failure ends the program with the
// run-time error report for the change (code 3).
void ChangeDirectoryOrFail(std::string_view path);

}  // namespace run
