/*
 * FAT disk images as DOS volumes over the FatImage reader.
 */
#include "platform/dos/image_drive.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "platform/cp437.h"

namespace platform {

namespace {

// A directory of an image: its first cluster (the root's for the root).
class ImageDirectory : public Directory {
 public:
  explicit ImageDirectory(std::uint32_t cluster) : cluster_(cluster) {}
  DirectoryId Id() const override { return {0, cluster_}; }
  std::uint32_t Cluster() const { return cluster_; }

 private:
  std::uint32_t cluster_;
};

std::uint32_t ClusterOf(const Directory& dir) {
  return static_cast<const ImageDirectory&>(dir).Cluster();
}

// The packed DOS date (high word) and time (low word) an entry stores.
std::uint32_t PackedDateTime(const FatDirEntry& entry) {
  return (static_cast<std::uint32_t>(entry.date) << 16) | entry.time;
}

bool IsLabel(const FatDirEntry& entry) {
  return (entry.attr & kAttrVolumeId) != 0;
}

// Bytes DOS never stores in a name: control bytes, separators, wildcards.
bool ForbiddenInName(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 0x20 || std::string_view("\"*+,./:;<=>?[\\]|").find(ch) != std::string_view::npos;
}

std::string_view TrimBlanks(std::string_view field) {
  while (!field.empty() && field.back() == ' ')
    field.remove_suffix(1);
  return field;
}

}  // namespace

DosName StoredDosName(const std::array<char, 11>& stored) {
  const std::string_view all(stored.data(), stored.size());
  const std::string_view base = TrimBlanks(all.substr(0, 8));
  const std::string_view extension = TrimBlanks(all.substr(8, 3));
  if (extension.empty() && (base == "." || base == ".."))
    return DosName(base);
  DosName name;
  const auto append = [&](std::string_view part) {
    for (const char ch : part)
      name.Append(ForbiddenInName(ch) ? '_' : ch);
  };
  if (base.empty()) {
    name.Append('_');
  } else {
    append(base);
  }
  if (!extension.empty()) {
    name.Append('.');
    append(extension);
  }
  return name;
}

ImageDrive::ImageDrive(std::unique_ptr<FatImage> image, std::string file)
    : image_(std::move(image)), file_(std::move(file)) {}

DirectoryPtr ImageDrive::OpenRoot() {
  return std::make_shared<ImageDirectory>(image_->RootCluster());
}

std::optional<std::string> ImageDrive::OwnLabel() const {
  std::string label = image_->Label();
  if (label.empty())
    return std::nullopt;
  for (char& ch : label) {
    if (static_cast<unsigned char>(ch) < 0x20)
      ch = '_';
  }
  return label;
}

std::uint32_t ImageDrive::LabelTime(const Directory& root) {
  read_.clear();
  image_->ReadDirectory(ClusterOf(root), read_);
  for (const FatDirEntry& entry : read_) {
    if (IsLabel(entry) && entry.attr != 0x0F)
      return PackedDateTime(entry);
  }
  return 0;
}

bool ImageDrive::ReadListed(const Directory& dir) {
  read_.clear();
  const bool whole = image_->ReadDirectory(ClusterOf(dir), read_);
  listed_.clear();
  for (const FatDirEntry& entry : read_) {
    if (!IsLabel(entry))
      listed_.push_back(entry);
  }
  return whole;
}

const DirectoryNames* ImageDrive::Names(const Directory& dir, bool) {
  // Entries before any damage can still be reached, as on a disk with a bad sector.
  ReadListed(dir);
  names_.Clear();
  for (const FatDirEntry& entry : listed_) {
    const DosName name = StoredDosName(entry.name);
    names_.AddName(name.View(), name);
  }
  names_.Index();
  return &names_;
}

DirectoryPtr ImageDrive::OpenSubdirectory(const Directory&, const DirectoryNames& names,
                                          std::size_t index) {
  if (&names != &names_ || index >= listed_.size())
    return nullptr;
  const FatDirEntry& entry = listed_[index];
  if ((entry.attr & kAttrDirectory) == 0)
    return nullptr;
  return std::make_shared<ImageDirectory>(image_->DirectoryCluster(entry.first_cluster));
}

int ImageDrive::ReadEntries(const Directory& dir, const Directory*, const EntryFilter& wanted,
                            std::vector<FoundEntry>& out) {
  // As DOS does on a bad sector, the entries before the damage are given.
  const bool whole = ReadListed(dir);
  FoundEntry found;
  for (const FatDirEntry& entry : listed_) {
    const DosName name = StoredDosName(entry.name);
    if (!wanted(name.View()))
      continue;
    found.Attr = entry.attr;
    found.Time = PackedDateTime(entry);
    found.Size = entry.size;
    found.Name = name;
    out.push_back(found);
  }
  return whole ? kDosOk : kDosGeneralFailure;
}

std::string ImageDrive::Describe(const VolumePath& path) const {
  return file_ + ":" + Cp437ToUtf8(DosPathText(path));
}

std::unique_ptr<Drive> OpenImageDrive(const std::string& path, int partition, std::string& reason) {
  std::unique_ptr<FatImage> image = FatImage::Open(path, partition, reason);
  if (!image)
    return nullptr;
  return std::make_unique<ImageDrive>(std::move(image), path);
}

}  // namespace platform
