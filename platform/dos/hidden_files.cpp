/*
 * Where a host file that no listing shows lies.
 */
#include "platform/dos/hidden_files.h"

#include <sys/stat.h>

namespace platform {

HiddenHostFile HiddenHostFileAt(const std::string& path) {
  HiddenHostFile hidden;
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  hidden.name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat dir_stat {};
  if (hidden.name.empty() || stat(directory.c_str(), &dir_stat) != 0 ||
      !S_ISDIR(dir_stat.st_mode)) {
    return {};
  }
  hidden.valid = true;
  hidden.device = dir_stat.st_dev;
  hidden.inode = dir_stat.st_ino;
  return hidden;
}

}  // namespace platform
