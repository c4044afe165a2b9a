// Drive targets from the command line, found on the host and opened.
#include "platform/machine/drive_targets.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/images/image_files.h"
#include "platform/text/decimal_text.h"
#include "platform/text/host_messages.h"

namespace platform {

namespace {

// The absolute, canonical form of path (relative to cwd) when it is an
// existing file of the kind is_kind accepts; empty otherwise.
std::string Existing(const std::string& path, const std::string& cwd, bool (*is_kind)(mode_t)) {
  const std::string joined = (!path.empty() && path.front() == '/') ? path : cwd + "/" + path;
  char* resolved = realpath(joined.c_str(), nullptr);
  if (resolved == nullptr)
    return {};
  std::string result(resolved);
  std::free(resolved);
  struct stat info {};
  if (stat(result.c_str(), &info) != 0 || !is_kind(info.st_mode))
    return {};
  return result;
}

bool IsDirectory(mode_t mode) {
  return S_ISDIR(mode);
}

bool IsRegularFile(mode_t mode) {
  return S_ISREG(mode);
}

// Fills mapping with what path names: a directory (a host drive), a
// regular file (a disk image), or FILE@N (partition N of the disk image
// FILE). An empty text, or what is wrong; missing tells that nothing is there.
std::string ResolveDriveTarget(const std::string& path, const std::string& cwd,
                               DriveMapping& mapping, bool& missing) {
  if (std::string directory = Existing(path, cwd, IsDirectory); !directory.empty()) {
    mapping.host_path = std::move(directory);
    return {};
  }
  if (std::string file = Existing(path, cwd, IsRegularFile); !file.empty()) {
    mapping.host_path = std::move(file);
    mapping.image = true;
    return {};
  }
  const std::size_t at = path.rfind('@');
  if (at != std::string::npos && at > 0 && at + 1 < path.size()) {
    const std::string_view number = std::string_view(path).substr(at + 1);
    std::uint64_t partition = 0;
    if (std::string file = Existing(path.substr(0, at), cwd, IsRegularFile);
        !file.empty() && ParseDecimal(number, 1000, partition)) {
      if (partition < 1)
        return "partition " + std::string(number) + " is not a partition's number (1 and on)";
      mapping.host_path = std::move(file);
      mapping.image = true;
      mapping.partition = static_cast<int>(partition);
      return {};
    }
  }
  missing = true;
  return Quoted(path) + " is not an existing directory or disk image file";
}

}  // namespace

DriveTarget FindDriveTarget(const std::string& path, const std::string& cwd,
                            DriveMapping& mapping) {
  DriveTarget target;
  target.problem = ResolveDriveTarget(path, cwd, mapping, target.missing);
  if (!target.problem.empty() || !mapping.image)
    return target;
  // Opened once: the drive is kept for the machine to take.
  ImageOpening opening = OpenImageFile(mapping.host_path, mapping.partition);
  if (!opening.drive) {
    target.image_problem = std::move(opening.reason);
    return target;
  }
  target.notice = std::move(opening.notice);
  KeepOpenedImage(mapping.host_path, mapping.partition, std::move(opening.drive));
  return target;
}

}  // namespace platform
