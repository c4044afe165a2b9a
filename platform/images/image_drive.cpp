/*
 * FAT disk images as DOS volumes over the FatImage reader.
 */
#include "platform/images/image_drive.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "platform/images/images_ahead.h"
#include "platform/text/cp437.h"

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

// A boot sector's text field as UTF-8, trailing blanks and NULs cut.
std::string FieldText(std::string_view field) {
  while (!field.empty() && (field.back() == ' ' || field.back() == '\0'))
    field.remove_suffix(1);
  return Cp437ToUtf8(field);
}

// A size as "800 KB" below 4 MB, else in whole MB.
std::string SizeText(std::uint64_t bytes) {
  if (bytes < 4 * 1024 * 1024)
    return std::to_string(bytes / 1024) + " KB";
  return std::to_string((bytes + 512 * 1024) / (1024 * 1024)) + " MB";
}

// The PC floppy formats, by their size.
struct FloppyFormat {
  std::uint64_t kilobytes;
  const char* name;
};
constexpr FloppyFormat kFloppyFormats[] = {
    {160, "160 KB"},       {180, "180 KB"},       {320, "320 KB"},   {360, "360 KB"},
    {720, "720 KB"},       {1200, "1.2 MB"},      {1440, "1.44 MB"}, {2880, "2.88 MB"},
    {1680, "DMF 1.68 MB"}, {1722, "DMF 1.72 MB"},
};
constexpr std::uint64_t kLargestFloppyBytes = 2880 * 1024;

std::string FormatName(const FatBootFields& fields) {
  if (fields.partition != 0)
    return "hard disk, partition " + std::to_string(fields.partition);
  for (const FloppyFormat& format : kFloppyFormats) {
    if (fields.volume_bytes == format.kilobytes * 1024)
      return format.name;
  }
  if (fields.volume_bytes > kLargestFloppyBytes)
    return "hard disk, " + SizeText(fields.volume_bytes);
  return SizeText(fields.volume_bytes);
}

// The DOS name of a deleted entry: its lost first character as "?".
DosName DeletedDosName(std::array<char, 11> stored) {
  stored[0] = 'X';
  DosName name = StoredDosName(stored);
  name.SetAt(1, '?');
  return name;
}

// The name a copy of the disk gives an entry without a long name whose
// stored name_case puts its base name or extension in lower case
// ("lower.txt" for LOWER.TXT); only the letters A to Z change, as Windows
// NT shows them. Empty when no letter changes.
std::string CopiedShortName(std::string_view dos_name, std::uint8_t name_case) {
  std::string name(dos_name);
  const std::size_t dot = name.find('.');
  bool changed = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const std::uint8_t part = dot == std::string::npos || i < dot ? kLowerCaseBase
                                                                  : kLowerCaseExtension;
    if ((name_case & part) != 0 && name[i] >= 'A' && name[i] <= 'Z') {
      name[i] = static_cast<char>(name[i] - 'A' + 'a');
      changed = true;
    }
  }
  return changed ? Cp437ToUtf8(name) : "";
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
  entry_damage_.clear();
  const bool whole = ReadListed(dir);
  FoundEntry found;
  for (const FatDirEntry& entry : listed_) {
    const DosName name = StoredDosName(entry.name);
    if (!wanted(name.View()))
      continue;
    if ((entry.attr & kAttrDirectory) == 0) {
      if (std::string damage = image_->SectorDamage(entry.first_cluster, entry.size);
          !damage.empty())
        entry_damage_.emplace_back(name, std::move(damage));
    }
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

std::vector<std::pair<DosName, std::string>> ImageDrive::TakeEntryDamage() {
  return std::exchange(entry_damage_, {});
}

VolumeIdentity ImageDrive::Identity() {
  const FatBootFields fields = image_->BootFields();
  VolumeIdentity identity;
  identity.label = OwnLabel().value_or("");
  identity.boot_label = FieldText(fields.boot_label);
  identity.serial = fields.serial;
  identity.oem_name = FieldText(fields.oem_name);
  identity.file_system = "FAT" + std::to_string(image_->FatBits());
  identity.format = FormatName(fields);
  identity.total_bytes =
      static_cast<std::uint64_t>(image_->ClusterCount()) * image_->ClusterBytes();
  identity.free_bytes = static_cast<std::uint64_t>(image_->FreeClusters()) * image_->ClusterBytes();
  identity.image_file = file_;
  identity.image_bytes = fields.image_bytes;
  identity.image_sha256 = image_sha256_;
  identity.damage = image_->Damage();
  if (!extra_damage_.empty())
    identity.damage = extra_damage_ + (identity.damage.empty() ? "" : "; " + identity.damage);
  return identity;
}

std::size_t ImageDrive::FindRecord(const Directory& dir, std::string_view dos_name) {
  const std::uint32_t cluster = ClusterOf(dir);
  if (records_cluster_ != cluster) {
    // Entries before damage are kept, as a change of directory finds them.
    image_->ReadDirectoryRecords(cluster, records_);
    records_cluster_ = cluster;
    record_by_name_.clear();
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const FatDirRecord& record = records_[i];
      if (!record.deleted && !IsLabel(record.entry))
        record_by_name_.emplace(StoredDosName(record.entry.name).View(), i);
    }
  }
  const auto found = record_by_name_.find(std::string(dos_name));
  return found == record_by_name_.end() ? records_.size() : found->second;
}

EntryDetails ImageDrive::Details(const Directory& dir, std::string_view dos_name) {
  const std::size_t index = FindRecord(dir, dos_name);
  if (index == records_.size())
    return {};
  const FatDirRecord& record = records_[index];
  EntryDetails details;
  if (record.long_name.empty())
    details.long_name = CopiedShortName(dos_name, record.entry.name_case);
  else if (record.long_name != Cp437ToUtf8(dos_name))
    details.long_name = record.long_name;
  details.first_cluster = record.entry.first_cluster;
  return details;
}

void ImageDrive::DeletedEntries(const Directory& dir, std::vector<DeletedEntry>& out) {
  FindRecord(dir, "");
  for (const FatDirRecord& record : records_) {
    if (!record.deleted)
      continue;
    DeletedEntry& deleted = out.emplace_back();
    deleted.entry.Attr = record.entry.attr;
    deleted.entry.Time = PackedDateTime(record.entry);
    deleted.entry.Size =
        static_cast<std::int32_t>(std::min<std::uint32_t>(record.entry.size, INT32_MAX));
    deleted.entry.Name = DeletedDosName(record.entry.name);
    deleted.first_cluster = record.entry.first_cluster;
    deleted.long_name = record.long_name;
  }
}

ContentResult ImageDrive::ReadContents(const Directory& dir, std::string_view dos_name,
                                       const ContentSink& sink) {
  const std::size_t index = FindRecord(dir, dos_name);
  if (index == records_.size())
    return {ContentState::NotRead, "not found"};
  const FatDirEntry& entry = records_[index].entry;
  if ((entry.attr & kAttrDirectory) != 0)
    return {ContentState::NotRead, "a directory, not a file"};
  const auto key = std::make_pair(ClusterOf(dir), index);
  const auto before = contents_read_.find(key);
  if (before != contents_read_.end() && before->second.state != ContentState::Read)
    return before->second;
  const bool first_time = before == contents_read_.end();
  const FatFileRead read = image_->ReadFile(entry.first_cluster, entry.size, first_time, sink);
  const ContentResult result = read.whole ? ContentResult{ContentState::Read, ""}
                                          : ContentResult{ContentState::Damaged, read.reason};
  contents_read_.emplace(key, result);
  return result;
}

void ImageDrive::SumContentsAhead(const ContentRequest& request) {
  StartImagesAhead(request);
}

void ImageDrive::SumContents(const Directory& dir, std::string_view dos_name,
                             const ContentRequest& request, ContentSummer& summer,
                             SummedContents& out) {
  const std::size_t index = ahead_.empty() ? records_.size() : FindRecord(dir, dos_name);
  const auto found = index < records_.size() && ahead_with_sha256_ == request.with_sha256
                         ? ahead_.find(AheadKey(records_[index].entry.first_cluster,
                                                records_[index].entry.size))
                         : ahead_.end();
  // Bytes worth keeping are read again, from memory.
  if (found == ahead_.end() || found->second.worth_keeping) {
    Drive::SumContents(dir, dos_name, request, summer, out);
    return;
  }
  out.kept.clear();
  out.looked_at = found->second.looked_at;
  out.result = ReadContents(dir, dos_name, [](const std::uint8_t*, std::size_t) {});
  out.sums = found->second.sums;
}

}  // namespace platform
