/*
 * An empty root for an image that could not be opened.
 */
#include "platform/images/unreadable_image.h"

#include <sys/stat.h>

namespace platform {

namespace {

class EmptyRoot : public Directory {
 public:
  DirectoryId Id() const override { return {}; }
};

}  // namespace

DirectoryPtr UnreadableImage::OpenRoot() {
  return std::make_shared<EmptyRoot>();
}

std::uint32_t UnreadableImage::LabelTime(const Directory&) {
  return 0;
}

const DirectoryNames* UnreadableImage::Names(const Directory&, bool) {
  return &none_;
}

DirectoryPtr UnreadableImage::OpenSubdirectory(const Directory&, const DirectoryNames&,
                                               std::size_t) {
  return nullptr;
}

int UnreadableImage::ReadEntries(const Directory&, const Directory*, const EntryFilter&,
                                 std::vector<FoundEntry>&) {
  return kDosOk;
}

std::string UnreadableImage::Describe(const VolumePath& path) const {
  return file_ + ":" + DosPathText(path);
}

VolumeIdentity UnreadableImage::Identity() {
  VolumeIdentity identity;
  identity.image_file = file_;
  struct stat file_stat {};
  if (stat(file_.c_str(), &file_stat) == 0 && S_ISREG(file_stat.st_mode))
    identity.image_bytes = static_cast<std::uint64_t>(file_stat.st_size);
  return identity;
}

std::string UnreadableImageProblem(const std::string& reason) {
  // The opener names the whole refusal ("not a FAT disk image (...)", "an
  // HFE flux image; ..."); a file it could not open at all is just that.
  constexpr std::string_view kWrapper = "not a FAT disk image (";
  const std::string_view inner = std::string_view(reason).substr(
      reason.starts_with(kWrapper) ? kWrapper.size() : reason.size());
  if (inner.starts_with("cannot open") && inner.ends_with(')'))
    return std::string(inner.substr(0, inner.size() - 1));
  return reason.empty() ? "not a FAT disk image" : reason;
}

}  // namespace platform
