// Paths of files a user names, made absolute.
#include "platform/text/file_paths.h"

#include <filesystem>

namespace platform {

std::string AbsoluteFilePath(std::string_view path, const std::string& cwd) {
  const std::filesystem::path name{std::string(path)};
  return (name.is_absolute() ? name : std::filesystem::path(cwd) / name)
      .lexically_normal()
      .string();
}

}  // namespace platform
