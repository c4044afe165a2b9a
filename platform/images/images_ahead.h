/*
 * A box's next images read ahead of their turn on the pool (sum_pool.h):
 * while the walk catalogues one disk, each of the next few raw FAT images
 * is read into memory once, its SHA-256 taken, opened as a volume over
 * those bytes, and every file its directories hold summed from them (on a
 * copy of the volume of its own, so the walk's claims of clusters are its
 * own). The walk's drive factory then takes the drive ready: the same
 * volume, read as the walk reads it, that the file would give, its files'
 * sums waiting. An image is taken only while its file is what was read (the
 * same device and inode, size and modification time); any other kind of
 * image, and one that changed, is opened as before. Nothing starts until the
 * record first asks for a disk's contents, and only with workers in the pool.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dos/drive.h"

namespace platform {

// An image of the box, in the order the box takes them.
struct BoxImageSource {
  std::string path;
  int partition = 0;
};

// Forgets every image read ahead and sets the box's images (none: no box).
void ResetImagesAhead(std::vector<BoxImageSource> images);

// The record asks for contents as request says: the images after the one
// taken last start being read ahead (once; later calls change nothing).
void StartImagesAhead(const ContentRequest& request);

// The drive of the box's image path, partition read ahead, when it is
// ready or under way and its file is still as it was read; null otherwise
// (the caller opens it). Either way the images after it are read ahead
// next and those before it let go of.
std::unique_ptr<Drive> TakeImageAhead(const std::string& path, int partition);

}  // namespace platform
