/*
 * The drive factory: the one place that knows every kind of volume (a host
 * directory, a disk image, an image inside an archive, a box's image that
 * cannot be opened) and makes the DOS side's drives from their sources.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/dos/dos_state.h"
#include "platform/dos/drive.h"

namespace platform {

// The volume of source, as the DOS side's volume factory: none when it
// cannot be reached; for a box's image that cannot be opened an empty disk,
// with problem saying why.
std::unique_ptr<Drive> MakeVolume(const VolumeSource& source, std::string& problem);

// The first drive on a host directory whose root could not be opened, or
// cannot be read for want of what the process lacks (file descriptors), as
// a message ("cannot open the drive C: root /path: Too many open files");
// empty when every such drive can be read.
std::string HostDriveStartProblem();

}  // namespace platform
