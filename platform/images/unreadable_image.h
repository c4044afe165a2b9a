/*
 * The empty disk that stands in a drive for a box's image that cannot be
 * opened (no FAT image, unreadable, gone): a root with no entries and no
 * label, so the box's run of it lists nothing and goes on, while the record
 * of the run notes why.
 */
#pragma once

#include <string>

#include "platform/dos/drive.h"

namespace platform {

class UnreadableImage : public Drive {
 public:
  // Stands in for the image file at file.
  explicit UnreadableImage(std::string file) : file_(std::move(file)) {}

  DirectoryPtr OpenRoot() override;
  std::uint32_t LabelTime(const Directory& root) override;
  const DirectoryNames* Names(const Directory& dir, bool fresh) override;
  DirectoryPtr OpenSubdirectory(const Directory& dir, const DirectoryNames& names,
                                std::size_t index) override;
  int ReadEntries(const Directory& dir, const Directory* parent, const EntryFilter& wanted,
                  std::vector<FoundEntry>& out) override;
  std::string Describe(const VolumePath& path) const override;
  VolumeIdentity Identity() override;

 private:
  std::string file_;
  DirectoryNames none_;
};

// The problem of an image that could not be opened, from the opener's reason.
std::string UnreadableImageProblem(const std::string& reason);

}  // namespace platform
