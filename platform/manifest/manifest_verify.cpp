/*
 * The comparison of a run with a manifest, disk by disk as the record
 * keeper hands them over: each disk matched by its image file, each entry
 * looked up by its path in the manifest's entries of the same disk; what
 * was not seen when a disk ends is missing, and at the end of the run so
 * are the disks not seen.
 */
#include "platform/manifest/manifest_verify.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/manifest/manifest_format.h"
#include "platform/text/cp437.h"
#include "platform/text/csv_text.h"
#include "platform/text/date_text.h"
#include "platform/text/utf8_text.h"

namespace platform {

namespace {

constexpr std::array<std::string_view, kDifferenceKinds> kKindTexts = {
    "changed", "missing", "new", "missing disk", "new disk", "renamed"};
constexpr std::string_view kImageFileField = "image file";

std::string PathKey(std::string_view directory, std::string_view name) {
  return EntryPath(directory, name);
}

bool HasSums(const ManifestEntry& entry) {
  return !entry.sha1.empty();
}

// The longest start all of texts share that ends with "/".
std::string CommonFolder(const std::vector<std::string>& texts) {
  if (texts.empty())
    return {};
  std::string_view common = texts.front();
  for (const std::string& text : texts) {
    std::size_t same = 0;
    while (same < common.size() && same < text.size() && common[same] == text[same])
      ++same;
    common = common.substr(0, same);
  }
  const std::size_t slash = common.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(common.substr(0, slash + 1));
}

// Whether the host file of image_file is still there (then it is not the
// image that another of the same bytes was renamed from).
bool StillInItsPlace(std::string_view image_file) {
  struct stat info {};
  return ::stat(std::string(ImageHostFile(image_file)).c_str(), &info) == 0;
}

bool IsDiskKind(DifferenceKind kind) {
  return kind == DifferenceKind::MissingDisk || kind == DifferenceKind::NewDisk ||
         kind == DifferenceKind::RenamedDisk;
}

std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string_view DifferenceKindText(DifferenceKind kind) {
  return kKindTexts[static_cast<std::size_t>(kind)];
}

std::vector<FieldDifference> CompareEntry(const ManifestEntry& before, const EntryRecord& now,
                                          ManifestFormat format) {
  std::vector<FieldDifference> fields;
  const auto compare = [&](std::string_view field, const std::string& was, const std::string& is) {
    if (was != is)
      fields.push_back({std::string(field), was, is});
  };
  compare("size", std::to_string(before.size), std::to_string(now.entry.Size));
  if (!before.date.empty())
    compare("date", before.date, IsoDateTime(DosDateTimeParts(now.entry.Time)));
  if (format == ManifestFormat::Csv && before.attributes)
    compare("attributes", AttributeText(*before.attributes), AttributeText(now.entry.Attr));
  // A DAT tells only whether a file could be read.
  const auto readable = [](EntryState state) {
    return state != EntryState::Damaged && state != EntryState::NotRead &&
           state != EntryState::NotDecoded;
  };
  if (format == ManifestFormat::Csv) {
    compare("state", std::string(EntryStateText(before.state)),
            std::string(EntryStateText(now.state)));
  } else if (readable(before.state) != readable(now.state)) {
    compare("state", readable(before.state) ? "listed" : "damaged",
            std::string(EntryStateText(now.state)));
  }
  if (HasSums(before) && now.sums) {
    compare("crc32", before.crc32, Crc32Text(now.sums->crc32));
    compare("md5", before.md5, HexText(now.sums->md5));
    compare("sha1", before.sha1, HexText(now.sums->sha1));
  }
  return fields;
}

std::vector<FieldDifference> CompareMember(const ManifestEntry& before, const MemberRecord& now,
                                           ManifestFormat format) {
  std::vector<FieldDifference> fields;
  const auto compare = [&](std::string_view field, const std::string& was, const std::string& is) {
    if (was != is)
      fields.push_back({std::string(field), was, is});
  };
  compare("size", std::to_string(before.size), std::to_string(now.bytes));
  if (!before.date.empty() && now.dos_date_time != 0)
    compare("date", before.date, IsoDateTime(DosDateTimeParts(now.dos_date_time)));
  if (format == ManifestFormat::Csv) {
    compare("state", std::string(EntryStateText(before.state)),
            std::string(EntryStateText(now.state)));
    compare("method", before.method, now.method);
    compare("stored crc", before.stored_crc, now.stored_crc);
  } else if ((before.state == EntryState::Listed) != (now.state == EntryState::Listed)) {
    compare("state", before.state == EntryState::Listed ? "listed" : "damaged",
            std::string(EntryStateText(now.state)));
  }
  if (HasSums(before) && now.sums) {
    compare("crc32", before.crc32, Crc32Text(now.sums->crc32));
    compare("md5", before.md5, HexText(now.sums->md5));
    compare("sha1", before.sha1, HexText(now.sums->sha1));
  }
  return fields;
}

ManifestVerifier::ManifestVerifier(Manifest index, std::unique_ptr<ManifestFile> file)
    : ManifestVerifier(std::move(index)) {
  file_ = std::move(file);
}

ManifestVerifier::~ManifestVerifier() {
  if (spool_fd_ >= 0)
    ::close(spool_fd_);
}

bool ManifestVerifier::KeepShownOnly(bool report, std::string& reason) {
  keep_all_ = false;
  if (report && spool_fd_ < 0) {
    spool_fd_ = OpenUnnamedTemporaryFile(reason);
    if (spool_fd_ < 0)
      return false;
  }
  // What was kept so far: the first few of each kind, and all in the report.
  std::vector<Difference> kept = std::move(all_);
  all_.clear();
  std::array<std::size_t, kDifferenceKinds> shown{};
  for (Difference& difference : kept) {
    if (spool_fd_ >= 0)
      SpoolReportRows(difference);
    if (shown[static_cast<std::size_t>(difference.kind)]++ < kShownPerKind)
      all_.push_back(std::move(difference));
  }
  return true;
}

bool ManifestVerifier::TakeEntries(std::size_t index, std::vector<ManifestEntry>& entries) {
  ManifestDisk& disk = manifest_.disks[index];
  if (!file_) {
    // Each disk is matched once, so its entries can go with it.
    entries = std::move(disk.entries);
    disk.entries.clear();
    return true;
  }
  return file_->ReadEntries(disk, entries, read_problem_);
}

void ManifestVerifier::SpoolReportRows(const Difference& difference) {
  AppendVerifyReportRows(spool_, difference);
  if (spool_.size() >= 64 * 1024)
    FlushSpool();
}

bool ManifestVerifier::FlushSpool() {
  const char* bytes = spool_.data();
  std::size_t left = spool_.size();
  while (left > 0 && spool_problem_.empty()) {
    const ssize_t written = ::write(spool_fd_, bytes, left);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      spool_problem_ =
          std::string("cannot keep its rows in a temporary file: ") + std::strerror(errno);
    else {
      bytes += written;
      left -= static_cast<std::size_t>(written);
    }
  }
  spool_.clear();
  return spool_problem_.empty();
}

bool ManifestVerifier::WriteReport(const std::function<void(std::string_view)>& write,
                                   std::string& reason) {
  if (spool_fd_ < 0) {
    write(VerifyReportCsv(all_));
    return true;
  }
  // The spool is written out and read back from its start.
  if (!FlushSpool()) {
    reason = spool_problem_;
    return false;
  }
  write(VerifyReportCsv({}));
  std::string bytes(64 * 1024, '\0');
  for (off_t offset = 0;;) {
    const ssize_t got = ::pread(spool_fd_, bytes.data(), bytes.size(), offset);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      reason = std::string("cannot read its rows back: ") + std::strerror(errno);
      return false;
    }
    if (got == 0)
      return true;
    write(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
    offset += got;
  }
}

ManifestVerifier::ManifestVerifier(Manifest manifest) : manifest_(std::move(manifest)) {
  disk_seen_.assign(manifest_.disks.size(), false);
  std::vector<std::string> images;
  for (std::size_t i = 0; i < manifest_.disks.size(); ++i) {
    const ManifestDisk& disk = manifest_.disks[i];
    if (disk.image_file.empty()) {
      disks_by_name_[disk.name].push_back(i);
      continue;
    }
    disks_by_image_[disk.image_file].push_back(i);
    images.push_back(disk.image_file);
    if (!disk.image_sha256.empty())
      disks_by_sha256_[disk.image_sha256].push_back(i);
  }
  images_folder_ = CommonFolder(images);
}

template <typename Also>
std::optional<std::size_t> ManifestVerifier::FirstUnseen(const std::vector<std::size_t>& candidates,
                                                         Also also) const {
  for (const std::size_t index : candidates) {
    if (!disk_seen_[index] && also(manifest_.disks[index]))
      return index;
  }
  return std::nullopt;
}

std::optional<std::size_t> ManifestVerifier::FirstUnseen(
    const std::unordered_map<std::string, std::vector<std::size_t>>& index,
    const std::string& key) const {
  const auto found = index.find(key);
  if (found == index.end())
    return std::nullopt;
  return FirstUnseen(found->second, [](const ManifestDisk&) { return true; });
}

std::optional<std::size_t> ManifestVerifier::MatchDisk(const DiskRecord& disk,
                                                       bool& renamed) const {
  renamed = false;
  const std::string image = Utf8OrReplacement(disk.identity.image_file);
  if (image.empty())
    return FirstUnseen(disks_by_name_, DiskNameText(disk.name));
  if (const std::optional<std::size_t> same = FirstUnseen(disks_by_image_, image))
    return same;
  // The collection moved: the same path below the folder of its images
  // (the longest such path, where one ends another).
  std::optional<std::size_t> moved;
  std::size_t moved_chars = 0;
  for (const auto& [known_image, candidates] : disks_by_image_) {
    const std::string_view below = std::string_view(known_image).substr(images_folder_.size());
    if (below.size() > moved_chars && image.size() > below.size() && image.ends_with(below) &&
        image[image.size() - below.size() - 1] == '/') {
      if (const std::optional<std::size_t> unseen = FirstUnseen(disks_by_image_, known_image)) {
        moved = unseen;
        moved_chars = below.size();
      }
    }
  }
  if (moved)
    return moved;
  // Moved or renamed: the same bytes, no longer where the manifest has them.
  if (!disk.image_sha256.empty()) {
    const auto found = disks_by_sha256_.find(disk.image_sha256);
    if (found != disks_by_sha256_.end()) {
      const std::optional<std::size_t> same_bytes =
          FirstUnseen(found->second,
                      [](const ManifestDisk& known) { return !StillInItsPlace(known.image_file); });
      renamed = same_bytes.has_value();
      if (same_bytes)
        return same_bytes;
    }
  }
  // A manifest whose disks have no image files: by name.
  return FirstUnseen(disks_by_name_, DiskNameText(disk.name));
}

bool ManifestVerifier::Compared(const ManifestEntry& entry) const {
  if (entry.state == EntryState::Deleted)
    return false;
  return true;
}

std::size_t ManifestVerifier::Differences() const {
  std::size_t total = 0;
  for (const std::size_t count : counts_)
    total += count;
  return total;
}

void ManifestVerifier::Note(Difference difference) {
  const std::size_t count = ++counts_[static_cast<std::size_t>(difference.kind)];
  if (spool_fd_ >= 0)
    SpoolReportRows(difference);
  if (keep_all_ || count <= kShownPerKind)
    all_.push_back(std::move(difference));
}

void ManifestVerifier::DiskBegun(const DiskRecord& disk) {
  if (ended_)
    return;
  if (in_disk_)
    DiskEnded(disk);
  in_disk_ = true;
  current_ = DiskState{};
  current_name_ = DiskNameText(disk.name);
  copied_paths_.Clear();
  bool renamed = false;
  const std::optional<std::size_t> match = MatchDisk(disk, renamed);
  if (!match) {
    Note({DifferenceKind::NewDisk, current_name_, {}, {}, {}});
    return;
  }
  const std::size_t index = *match;
  disk_seen_[index] = true;
  current_.disk = &manifest_.disks[index];
  if (renamed) {
    Note({DifferenceKind::RenamedDisk,
          current_name_,
          {},
          {},
          {{std::string(kImageFileField), current_.disk->image_file,
            Utf8OrReplacement(disk.identity.image_file)}}});
  }
  if (!TakeEntries(index, current_.entries)) {
    // The manifest changed under the run: nothing more can be judged.
    current_ = DiskState{};
    in_disk_ = false;
    ended_ = true;
    complete_ = false;
    return;
  }
  current_.seen.assign(current_.entries.size(), false);
  for (std::size_t i = 0; i < current_.entries.size(); ++i) {
    const ManifestEntry& entry = current_.entries[i];
    if (Compared(entry))
      current_.by_path[PathKey(entry.directory, entry.name)].push_back(i);
  }
}

void ManifestVerifier::EntryRecorded(const EntryRecord& entry) {
  if (ended_ || current_.disk == nullptr || entry.state == EntryState::Deleted)
    return;
  const bool directory = (entry.entry.Attr & kAttrDirectory) != 0;
  const std::string directory_text = Cp437ToUtf8(entry.directory);
  const std::string name = Cp437ToUtf8(entry.entry.Name.View());
  std::vector<std::string> keys = {PathKey(directory_text, name)};
  if (manifest_.format == ManifestFormat::Dat) {
    // A DAT names a file by the path a copy of the disk has; one written
    // before, by its DOS path.
    std::string copied = "\\";
    copied_paths_.AppendPathOf(copied, entry);
    if (directory)
      return;
    keys.insert(keys.begin(), std::move(copied));
  }
  const std::optional<std::size_t> match = MatchEntry(keys);
  if (!match) {
    Note({DifferenceKind::New, current_name_, directory_text, name, {}});
    return;
  }
  const std::size_t index = *match;
  current_.seen[index] = true;
  ++entries_compared_;
  std::vector<FieldDifference> fields =
      CompareEntry(current_.entries[index], entry, manifest_.format);
  if (!fields.empty())
    Note({DifferenceKind::Changed, current_name_, directory_text, name, std::move(fields)});
}

std::optional<std::size_t> ManifestVerifier::MatchEntry(
    const std::vector<std::string>& keys) const {
  for (const std::string& key : keys) {
    const auto found = current_.by_path.find(key);
    if (found == current_.by_path.end())
      continue;
    for (const std::size_t candidate : found->second) {
      if (!current_.seen[candidate])
        return candidate;
    }
  }
  return std::nullopt;
}

void ManifestVerifier::MemberRecorded(const EntryRecord& archive, const MemberRecord& member) {
  if (ended_ || current_.disk == nullptr)
    return;
  const std::string directory_text = MemberArchiveText(member.archive);
  const std::string name = MemberNameText(member.name);
  std::string key;
  if (manifest_.format == ManifestFormat::Dat) {
    // A DAT has files only, each named by its archive's rom name and its paths inside.
    if (member.directory)
      return;
    std::string archive_rom;
    copied_paths_.AppendPathOf(archive_rom, archive);
    key.assign(1, '\\');
    AppendMemberRomName(key, archive_rom, member);
  } else {
    key = PathKey(directory_text, name);
  }
  const std::optional<std::size_t> match = MatchEntry({key});
  if (!match) {
    Note({DifferenceKind::New, current_name_, directory_text, name, {}});
    return;
  }
  current_.seen[*match] = true;
  ++entries_compared_;
  std::vector<FieldDifference> fields =
      CompareMember(current_.entries[*match], member, manifest_.format);
  if (!fields.empty())
    Note({DifferenceKind::Changed, current_name_, directory_text, name, std::move(fields)});
}

void ManifestVerifier::DiskEnded(const DiskRecord& /*disk*/) {
  if (ended_ || !in_disk_)
    return;
  in_disk_ = false;
  if (current_.disk != nullptr) {
    for (std::size_t i = 0; i < current_.entries.size(); ++i) {
      const ManifestEntry& entry = current_.entries[i];
      if (!current_.seen[i] && Compared(entry))
        Note({DifferenceKind::Missing, current_name_, entry.directory, entry.name, {}});
    }
  }
  current_ = DiskState{};
}

void ManifestVerifier::RunEnded(bool complete) {
  if (ended_)
    return;
  // A disk under way when the run ends early is not judged.
  if (!complete)
    current_ = DiskState{};
  if (in_disk_)
    DiskEnded(DiskRecord{});
  ended_ = true;
  complete_ = complete;
  if (!complete)
    return;
  for (std::size_t i = 0; i < manifest_.disks.size(); ++i) {
    if (!disk_seen_[i])
      Note({DifferenceKind::MissingDisk, manifest_.disks[i].name, {}, {}, {}});
  }
}

std::string ManifestVerifier::Summary(std::string_view manifest_name) const {
  const std::size_t total = Differences();
  std::string text = "verified against " + std::string(manifest_name) + ": ";
  if (!read_problem_.empty())
    return "verify against " + std::string(manifest_name) + " not finished: " + read_problem_;
  if (!complete_) {
    text = "verify against " + std::string(manifest_name) + " not finished: the run ended early (" +
           Plural(total, "difference", "differences") + " until then)";
    return text;
  }
  if (total == 0) {
    return text + "nothing differs (" + Plural(manifest_.disks.size(), "disk", "disks") + ", " +
           Plural(manifest_.entries, "entry", "entries") + ")";
  }
  text += Plural(total, "difference", "differences") + ":";
  const char* separator = " ";
  for (std::size_t kind = 0; kind < kDifferenceKinds; ++kind) {
    if (counts_[kind] == 0)
      continue;
    text += separator + std::to_string(counts_[kind]) + " " + std::string(kKindTexts[kind]);
    separator = ", ";
  }
  text += "\n";
  for (std::size_t kind = 0; kind < kDifferenceKinds; ++kind) {
    std::size_t shown = 0;
    for (const Difference& difference : all_) {
      if (static_cast<std::size_t>(difference.kind) != kind)
        continue;
      if (shown == kShownPerKind)
        break;
      ++shown;
      text += "  " + std::string(kKindTexts[kind]) + " ";
      if (IsDiskKind(difference.kind)) {
        text += difference.disk;
        for (const FieldDifference& field : difference.fields)
          text += " (" + field.field + " " + field.before + " -> " + field.now + ")";
        text += "\n";
        continue;
      }
      text += EntryPath(difference.directory, difference.name) + " on " + difference.disk;
      if (!difference.fields.empty()) {
        text += " (";
        for (std::size_t i = 0; i < difference.fields.size(); ++i)
          text += (i > 0 ? ", " : "") + difference.fields[i].field;
        text += ")";
      }
      text += "\n";
    }
    if (counts_[kind] > shown)
      text += "  ... and " + std::to_string(counts_[kind] - shown) + " more " +
              std::string(kKindTexts[kind]) + "\n";
  }
  text.pop_back();
  return text;
}

int StatusAfterVerify(const ManifestVerifier& verifier, int exit_status) {
  const bool differs = (verifier.Complete() && verifier.Differences() > 0) ||
                       !verifier.ReadProblem().empty();
  return differs && exit_status == 0 ? 1 : exit_status;
}

namespace {
using ReportRow = std::array<std::string_view, 7>;
}  // namespace

void AppendVerifyReportRows(std::string& out, const Difference& difference) {
  const std::string_view kind = DifferenceKindText(difference.kind);
  if (difference.fields.empty()) {
    AppendCsvRow(out,
                 ReportRow{kind, difference.disk, difference.directory, difference.name, "", "", ""});
    return;
  }
  for (const FieldDifference& field : difference.fields) {
    AppendCsvRow(out, ReportRow{kind, difference.disk, difference.directory, difference.name,
                                field.field, field.before, field.now});
  }
}

std::string VerifyReportCsv(const std::vector<Difference>& differences) {
  std::string out;
  AppendCsvRow(out,
               ReportRow{"difference", "disk", "directory", "name", "field", "manifest", "now"});
  for (const Difference& difference : differences)
    AppendVerifyReportRows(out, difference);
  return out;
}

}  // namespace platform
