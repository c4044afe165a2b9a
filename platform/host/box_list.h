/*
 * The box of --box: disk image files, given one by one (FILE@N for one
 * partition) or as folders walked with their subfolders, every file told
 * by its bytes, in natural order of their paths (disk2 before disk10), each
 * file once; the images inside a zip or 7z archive and the FAT partitions
 * of an MBR disk each a disk of the box; the files of the folders that are
 * no disk image passed over and named. Made by the command line before the
 * screen is taken; the run reads it through the accessors below.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine.h"

namespace platform {

// The natural order: runs of digits compare by their value (disk2 before
// disk10), letters without case; the bytes decide between names that are
// equal so (disk02 before disk2).
bool NaturalLess(std::string_view a, std::string_view b);

// Whether a file's name is an image file's: its extension is .img, .ima,
// .dsk, .vfd, .flp or .hdd in any case, and it does not start with "."; a
// folder's file so named is a disk of the box whatever its bytes.
bool IsImageFileName(std::string_view name);

// Makes the box from the arguments of --box, relative ones taken from cwd:
// into images in natural order of their given paths, each file once (notes
// gets a line for each one given again); a zip or 7z archive holding disk
// images gives each of them in its place, in natural order of their names
// inside (notes says when it cannot be read to its end); an MBR disk with
// two or more FAT partitions (a file or an archive's member) gives each of
// them, FILE@N partition N alone.
// A folder is walked with its subfolders (names starting with "." left
// out, each folder once, links to folders not followed): it gives its
// files that are disk images by their bytes (DiskImage of FileKindOf) or
// by their names, and the archives holding one; the rest
// goes into passed_over, in natural order, and a subfolder that cannot be
// read into notes. An error message ("vorn: ...") when an argument is no
// image file or folder, or a folder given cannot be read or holds no image.
std::string MakeBox(const std::vector<std::string>& arguments, const std::string& cwd,
                    std::vector<BoxImage>& images, std::vector<std::string>& notes,
                    std::vector<PassedOverFile>& passed_over);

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

// The box's image as the user knows it: the path given, for an image
// inside an archive ":" and its name there ("box/set.zip:disk1.img"), and
// for one partition "@" and its number ("box/hd.img@2").
std::string BoxImageName(const BoxImage& image);

// The files of the box's folders that are no disk of it, as MakeBox found them.
const std::vector<PassedOverFile>& BoxPassedOver();

}  // namespace platform
