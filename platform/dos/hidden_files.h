/*
 * The host files no directory search lists (the printer's and the record's
 * files): each one's directory, by device and inode, and its name there.
 */
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// A host file left out of every directory listing (the printer's): the
// directory holding it and its name there.
struct HiddenHostFile {
  bool valid = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
  friend bool operator==(const HiddenHostFile&, const HiddenHostFile&) = default;
};

// The hidden file for the host path of a file that may not exist yet; not
// valid when its directory does not exist.
HiddenHostFile HiddenHostFileAt(const std::string& path);
using HiddenHostFiles = std::vector<HiddenHostFile>;

}  // namespace platform
