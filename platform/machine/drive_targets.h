/*
 * What a drive letter is mapped to from the command line (--drive X=PATH):
 * a host directory, a disk image file, or partition N of one (FILE@N),
 * found on the host and, for an image, opened once and kept for the
 * machine's drive factory to take.
 */
#pragma once

#include <string>

#include "platform/dos/dos_state.h"

namespace platform {

// What was found for a drive's PATH.
struct DriveTarget {
  std::string problem;        // why PATH names no directory or image; empty when it does
  bool missing = false;       // with problem: nothing is there at all
  std::string image_problem;  // why the image PATH names cannot be opened
  std::string notice;         // what opening the image had to say, for the user
};

// Finds path (relative to cwd) and fills mapping's host path, image and
// partition; an image is opened now and kept for the machine. A path that
// exists as it stands is taken whole, "@" and all.
DriveTarget FindDriveTarget(const std::string& path, const std::string& cwd, DriveMapping& mapping);

}  // namespace platform
