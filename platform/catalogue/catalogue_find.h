/*
 * --find: the entries of the catalogue that a query matches, one line each
 * (the box, the disk's Floppy Name and image file, the DOS path, size,
 * date and printed page), or as CSV; --find --duplicates: the groups of
 * files of the same size and sums across every box, largest first. Needs
 * no drive and takes no screen.
 */
#pragma once

#include <cstdio>
#include <string>

namespace platform {

enum class FindFormat { Text, Csv };

struct FindRequest {
  std::string catalogue;  // the file searched (absolute)
  std::string query;
  bool duplicates = false;
  FindFormat format = FindFormat::Text;
};

// The header of --find-format csv.
inline constexpr const char* kFindCsvHeader =
    "box,disk,image file,directory,name,long name,size,date,state,crc32,md5,sha1";

// Runs the search, writing to out and messages to standard error. Exit
// status: 0 with matches, 1 with none, 2 for a bad query or catalogue.
int RunFind(const FindRequest& request, std::FILE* out);

// The catalogue used when none is named, from the environment's values
// (null when unset): VORN_CATALOGUE, else XDG_DATA_HOME (when absolute) or
// HOME/.local/share, then vorn/catalogue.sqlite. Empty when neither is set.
std::string DefaultCataloguePath(const char* vorn_catalogue, const char* xdg_data_home,
                                 const char* home);

// The same from the process's environment.
std::string DefaultCataloguePath();

}  // namespace platform
