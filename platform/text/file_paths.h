/*
 * Paths of files a user names: made absolute against a folder, lexically,
 * without asking the file system.
 */
#pragma once

#include <string>
#include <string_view>

namespace platform {

// path relative to cwd (or absolute), absolute and lexically normal.
std::string AbsoluteFilePath(std::string_view path, const std::string& cwd);

}  // namespace platform
