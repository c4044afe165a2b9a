/*
 * The box of --box: disk image files, given one by one or as folders whose
 * image files are taken, in natural order (disk2 before disk10), each file
 * once; the images inside a zip or 7z archive each a disk of the box. Made by the command line
 * before the screen is taken; the run reads it through the accessors below.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine.h"

namespace platform {

// The natural order: runs of digits compare by their value (disk2 before
// disk10), letters without case; the bytes decide between names that are
// equal so (disk02 before disk2).
bool NaturalLess(std::string_view a, std::string_view b);

// Whether a file in a folder is taken as a disk image: its extension is
// .img, .ima, .dsk, .vfd, .flp or .hdd in any case, and its name does not
// start with "." (such as the "._" files a Mac leaves beside them).
bool IsImageFileName(std::string_view name);

// Makes the box from the arguments of --box, relative ones taken from cwd:
// into images in natural order of their given paths, each file once (notes
// gets a line for each one given again); a zip or 7z archive holding disk
// images gives each of them in its place, in natural order of their names
// inside (notes says when it cannot be read to its end). A folder gives the
// files named as images and the archives, told by their bytes, that hold
// one. An error message ("vorn: ...") when an argument is no image file or
// folder, or a folder holds no image file.
std::string MakeBox(const std::vector<std::string>& arguments, const std::string& cwd,
                    std::vector<BoxImage>& images, std::vector<std::string>& notes);

// The box as the command line made it: its images, whether their Floppy
// Names come from their labels, and its notes for the end.
const std::vector<BoxImage>& BoxImages();
bool BoxNamesFromLabels();
const std::vector<std::string>& BoxNotes();

// Whether the back matter is printed after the last run (--index, --box).
bool BackMatterWanted();

// The volume label of the box's image (code page 437, blanks cut, control
// characters as "_"), empty when it has none or cannot be opened.
std::string ImageLabel(const BoxImage& image);

// The box's image as the user knows it: the path given, and for an image
// inside an archive ":" and its name there ("box/set.zip:disk1.img").
std::string BoxImageName(const BoxImage& image);

}  // namespace platform
