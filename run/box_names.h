/*
 * The Floppy Names of a box's disks: made from the image file's name (or
 * its volume label) and fitted to the field's 21 characters so that no two
 * disks of the box carry the same name and a long name keeps what tells
 * the disks of a set apart, their disk number.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text/bounded_string.h"

namespace run {

using FloppyNameText = platform::BoundedString<21>;

// The name an image given as path is known by: its file name without the
// extension and a compressor's suffix (platform::ImageFileStem), in code
// page 437, every control character as "_" (had_controls then says so).
std::string ImageBaseName(std::string_view path, bool& had_controls);

// The Floppy Names of names (code page 437), in box order: each name as it
// is when it fits, else shortened with its disk number ("Disk 1 of 3" as
// "Disk 1/3" or "1/3", "Side B", a trailing number) moved to its end, its
// first word and version kept; a name that an earlier disk already has
// gets "~2", "~3" ... before its disk number, and gives up more of the
// rest for it.
std::vector<FloppyNameText> FitFloppyNames(const std::vector<std::string>& names);

}  // namespace run
