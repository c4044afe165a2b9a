/*
 * CD-ROM images: the structure through libiso9660 in a decoder child (the
 * directory records read from each directory's extent and taken apart with
 * libiso9660's record layout, the Rock Ridge and Joliet names from
 * iso9660_ifs_readdir paired with the records they belong to), the data
 * straight from the image's bytes.
 */
#include "platform/images/iso_drive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <numeric>
#include <set>
#include <vector>

#include <cdio/bytesex.h>

#include "platform/dos/dos_names.h"
#include "platform/images/decoder_child.h"
#include "platform/images/image_drive.h"
#include "platform/images/libiso9660_api.h"
#include "platform/text/cp437.h"

namespace platform {

namespace {

constexpr std::size_t kMaxIsoEntries = 65536;    // in one directory
constexpr std::size_t kMostCdEntries = 1 << 20;  // on the whole CD
constexpr std::uint32_t kLongestName = 1024;
constexpr std::size_t kLargestCdAnswerBytes = 256u << 20;
constexpr std::size_t kRockRidgeLookAhead = 64;
constexpr std::uint8_t kIsoHidden = 0x01;  // the existence bit
constexpr std::uint8_t kIsoDirectory = 0x02;
constexpr std::uint8_t kIsoAssociated = 0x04;  // another file's companion (a resource fork)
constexpr std::size_t kRecordHeadBytes = 33;   // the fixed part of a directory record
constexpr std::uint8_t kVolumeFrame = 'V';
constexpr std::uint8_t kDirectoryFrame = 'D';
constexpr std::uint8_t kEndFrame = 'E';
constexpr std::uint8_t kRefusalFrame = 'R';

void LogNothing(cdio_log_level_t, const char*) {}

// The library's functions, in the decoder child: OpenIsoDrive has loaded
// them before the child was forked.
const Libiso9660Api& Lib() {
  std::string problem;
  return *Libiso9660(problem);
}

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The recording time as stored (the local time of the recording, as DOS
// showed it), packed the DOS way within 1980 to 2107.
std::uint32_t PackedTime(const iso9660_dtime_t& time) {
  int year = 1900 + time.dt_year;
  int month = std::clamp<int>(time.dt_month, 1, 12);
  int day = std::clamp<int>(time.dt_day, 1, 31);
  int hour = std::min<int>(time.dt_hour, 23);
  int minute = std::min<int>(time.dt_minute, 59);
  int second = std::min<int>(time.dt_second, 59);
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const auto clock = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return date << 16 | clock;
}

// A record's stored name: 00h is the directory itself, 01h its parent.
std::string RecordName(const std::uint8_t* name, std::size_t length) {
  if (length == 1 && name[0] <= 1)
    return name[0] == 0 ? "." : "..";
  return std::string(reinterpret_cast<const char*>(name), length);
}

// A stored name as DOS shows it: the ";1" version and a trailing "." cut.
std::string ShownIsoName(std::string name) {
  const std::size_t version = name.rfind(';');
  if (version != std::string::npos)
    name.erase(version);
  if (!name.empty() && name.back() == '.' && name != "." && name != "..")
    name.pop_back();
  return name;
}

bool IsDot(const std::string& name) {
  return name == "." || name == "..";
}

// ---- The decoder child's side ----

// Takes apart the records of a directory's blocks; false when they are
// damaged or too many.
bool ParseRecords(const std::vector<std::uint8_t>& blocks, std::vector<CdRecord>& records) {
  std::size_t at = 0;
  while (at < blocks.size()) {
    const std::size_t block_end = (at / ISO_BLOCKSIZE + 1) * ISO_BLOCKSIZE;
    const auto* record = reinterpret_cast<const iso9660_dir_t*>(&blocks[at]);
    const std::size_t length = Lib().iso9660_get_dir_len(record);
    if (length == 0) {  // the rest of the block is padding
      at = block_end;
      continue;
    }
    if (length < kRecordHeadBytes || at + length > block_end ||
        kRecordHeadBytes + blocks[at + 32] > length || records.size() >= kMaxIsoEntries)
      return false;
    CdRecord& entry = records.emplace_back();
    entry.name = RecordName(&blocks[at + 33], blocks[at + 32]);
    entry.flags = record->file_flags;
    entry.time = PackedTime(record->recording_time);
    entry.extent = Le32(&blocks[at + 2]);
    entry.bytes = Le32(&blocks[at + 10]);
    at += length;
  }
  return true;
}

// The stats of the directory libiso9660 reaches by path, in their order.
std::vector<const iso9660_stat_t*> StatsOf(CdioList_t* list) {
  std::vector<const iso9660_stat_t*> stats;
  for (CdioListNode_t* node = Lib()._cdio_list_begin(list); node != nullptr;
       node = Lib()._cdio_list_node_next(node))
    stats.push_back(static_cast<const iso9660_stat_t*>(Lib()._cdio_list_node_data(node)));
  return stats;
}

bool SameFile(const CdRecord& record, const iso9660_stat_t& stat) {
  return static_cast<std::uint32_t>(stat.lsn) == record.extent && stat.size == record.bytes;
}

// Gives each record its Rock Ridge name: the stats come in the records'
// order, each paired with the next record of its extent and size, so two
// files that share an extent (empty ones) keep their own names.
void PairRockRidgeNames(std::vector<CdRecord>& records, CdioList_t* list) {
  std::size_t next = 0;
  for (const iso9660_stat_t* stat : StatsOf(list)) {
    const std::size_t end = std::min(records.size(), next + kRockRidgeLookAhead);
    for (std::size_t k = next; k < end; ++k) {
      if (!SameFile(records[k], *stat))
        continue;
      if (stat->rr.b3_rock == yep && !IsDot(records[k].name) && stat->filename[0] != '\0')
        records[k].rock_ridge_name = std::string(stat->filename).substr(0, kLongestName);
      next = k + 1;
      break;
    }
  }
}

// A name as ISO 9660 would store it, for likeness: no version, upper case,
// what an ISO name cannot hold as "_".
std::string IsoForm(std::string_view name) {
  std::string form(name.substr(0, name.rfind(';')));
  for (char& ch : form) {
    if (ch >= 'a' && ch <= 'z')
      ch = static_cast<char>(ch - 'a' + 'A');
    else if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.'))
      ch = '_';
  }
  return form;
}

std::size_t CommonStart(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n])
    ++n;
  return n;
}

// How like the stored name a Joliet name is: the length of the stem and
// the extension they begin with in common.
std::size_t Likeness(const std::string& stored, const std::string& joliet) {
  const std::string a = IsoForm(stored);
  const std::string b = IsoForm(joliet);
  const std::size_t a_dot = std::min(a.rfind('.'), a.size());
  const std::size_t b_dot = std::min(b.rfind('.'), b.size());
  const std::string_view a_view(a);
  const std::string_view b_view(b);
  return CommonStart(a_view.substr(0, a_dot), b_view.substr(0, b_dot)) +
         CommonStart(a_view.substr(a_dot), b_view.substr(b_dot));
}

// Gives each record the Joliet name of its counterpart in the Joliet
// directory: a file's is of its extent and size, a directory's a directory;
// among several, the one whose name is likest the stored one, then the one
// at its own place. Files that share an extent (empty ones) so keep their
// own names.
void PairJolietNames(std::vector<CdRecord>& records, CdioList_t* list) {
  constexpr std::size_t kMostDirectoriesCompared = 4096;
  const std::vector<const iso9660_stat_t*> stats = StatsOf(list);
  std::multimap<std::pair<std::uint32_t, std::uint32_t>, std::size_t> files;
  std::vector<std::size_t> directories;
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (IsDot(records[k].name) || (records[k].flags & kIsoAssociated) != 0)
      continue;
    if ((records[k].flags & kIsoDirectory) != 0)
      directories.push_back(k);
    else
      files.emplace(std::pair{records[k].extent, records[k].bytes}, k);
  }
  std::vector<bool> named(records.size(), false);
  for (std::size_t i = 0; i < stats.size(); ++i) {
    const iso9660_stat_t& stat = *stats[i];
    const std::string name = stat.filename;
    if (IsDot(name) || name.empty())
      continue;
    std::vector<std::size_t> candidates;
    if (stat.type == iso9660_stat_s::_STAT_DIR) {
      if (directories.size() <= kMostDirectoriesCompared)
        candidates = directories;
      else if (i < records.size() && (records[i].flags & kIsoDirectory) != 0)
        candidates = {i};
    } else {
      const auto [first, last] =
          files.equal_range({static_cast<std::uint32_t>(stat.lsn), stat.size});
      for (auto it = first; it != last; ++it)
        candidates.push_back(it->second);
    }
    std::optional<std::size_t> best;
    std::size_t best_likeness = 0;
    for (const std::size_t k : candidates) {
      if (named[k])
        continue;
      const std::size_t likeness = Likeness(records[k].name, name);
      const auto distance = [i](std::size_t at) { return at > i ? at - i : i - at; };
      if (!best || likeness > best_likeness ||
          (likeness == best_likeness && distance(k) < distance(*best))) {
        best = k;
        best_likeness = likeness;
      }
    }
    if (best) {
      records[*best].joliet_name = name.substr(0, kLongestName);
      named[*best] = true;
    }
  }
}

void PutRecord(std::vector<std::uint8_t>& out, const CdRecord& record) {
  PutText(out, record.name);
  PutU8(out, record.flags);
  PutU32(out, record.time);
  PutU32(out, record.extent);
  PutU32(out, record.bytes);
  PutText(out, record.rock_ridge_name);
  PutText(out, record.joliet_name);
}

// A directory to read: where it lies and libiso9660's paths to it.
struct PendingDirectory {
  std::uint32_t extent = 0;
  std::uint32_t bytes = 0;
  std::string rock_ridge_path;
  std::string joliet_path;  // empty when it has no Joliet counterpart
};

int RefuseCd(const std::string& words) {
  std::vector<std::uint8_t> payload;
  PutText(payload, words);
  return WriteFrame(kChildAnswerFd, kRefusalFrame, payload) ? 0 : 1;
}

// The decoder child's work: the CD at descriptor 4, every directory once.
int DescribeCd(std::uint64_t image_bytes) {
  Lib().cdio_log_set_handler(LogNothing);
  const std::string path = ChildImagePath();
  iso9660_t* iso = Lib().iso9660_open_ext(path.c_str(), ISO_EXTENSION_ROCK_RIDGE);
  if (iso == nullptr)
    return RefuseCd("an ISO 9660 image that cannot be read");
  iso9660_pvd_t pvd;
  if (!Lib().iso9660_ifs_read_pvd(iso, &pvd))
    return RefuseCd("an ISO 9660 image whose volume descriptor cannot be read");
  std::vector<std::uint8_t> payload;
  const std::uint32_t root_extent = from_733(pvd.root_directory_record.extent);
  const std::uint32_t root_bytes = from_733(pvd.root_directory_record.size);
  PutU32(payload, root_extent);
  PutU32(payload, root_bytes);
  PutU64(payload, from_733(pvd.volume_space_size));
  PutU32(payload, PackedTime(pvd.root_directory_record.recording_time));
  std::string volume_id;
  if (char* id = Lib().iso9660_get_volume_id(&pvd)) {
    volume_id = id;
    std::free(id);
  }
  PutText(payload, volume_id.substr(0, kLongestName));
  if (!WriteFrame(kChildAnswerFd, kVolumeFrame, payload))
    return 1;

  iso9660_t* joliet = Lib().iso9660_open_ext(path.c_str(), ISO_EXTENSION_JOLIET);
  if (joliet != nullptr && Lib().iso9660_ifs_get_joliet_level(joliet) == 0) {
    Lib().iso9660_close(joliet);
    joliet = nullptr;
  }
  std::deque<PendingDirectory> pending{{root_extent, root_bytes, "/", joliet ? "/" : ""}};
  std::set<std::uint32_t> seen;
  std::size_t entries = 0;
  std::uint32_t directories = 0;
  std::vector<std::uint8_t> blocks;
  while (!pending.empty() && entries < kMostCdEntries) {
    const PendingDirectory dir = pending.front();
    pending.pop_front();
    if (!seen.insert(dir.extent).second)
      continue;
    std::vector<CdRecord> records;
    const std::uint64_t count = (std::uint64_t{dir.bytes} + ISO_BLOCKSIZE - 1) / ISO_BLOCKSIZE;
    bool whole = dir.bytes <= kLargestIsoDirectoryBytes &&
                 (std::uint64_t{dir.extent} + count) * ISO_BLOCKSIZE <= image_bytes;
    if (whole) {
      blocks.assign(count * ISO_BLOCKSIZE, 0);
      whole = count == 0 ||
              Lib().iso9660_iso_seek_read(iso, blocks.data(), dir.extent, static_cast<long>(count)) ==
                  static_cast<long>(count * ISO_BLOCKSIZE);
    }
    whole = whole && ParseRecords(blocks, records);
    if (!whole)
      records.clear();
    if (whole) {
      if (CdioList_t* list = Lib().iso9660_ifs_readdir(iso, dir.rock_ridge_path.c_str())) {
        PairRockRidgeNames(records, list);
        Lib().iso9660_filelist_free(list);
      }
      if (joliet != nullptr && !dir.joliet_path.empty()) {
        if (CdioList_t* list = Lib().iso9660_ifs_readdir(joliet, dir.joliet_path.c_str())) {
          PairJolietNames(records, list);
          Lib().iso9660_filelist_free(list);
        }
      }
    }
    entries += records.size();
    payload.clear();
    PutU32(payload, dir.extent);
    PutU32(payload, dir.bytes);
    PutU8(payload, whole ? 1 : 0);
    PutU32(payload, static_cast<std::uint32_t>(records.size()));
    for (const CdRecord& record : records) {
      PutRecord(payload, record);
      if ((record.flags & kIsoDirectory) == 0 || IsDot(record.name) ||
          (record.flags & kIsoAssociated) != 0)
        continue;
      const std::string own = !record.rock_ridge_name.empty() ? record.rock_ridge_name
                                                               : ShownIsoName(record.name);
      std::string joliet_path;
      if (!dir.joliet_path.empty() && !record.joliet_name.empty())
        joliet_path = dir.joliet_path + record.joliet_name + "/";
      if (dir.rock_ridge_path.size() + own.size() < 4096)
        pending.push_back({record.extent, record.bytes, dir.rock_ridge_path + own + "/",
                           joliet_path.size() < 4096 ? joliet_path : ""});
    }
    if (!WriteFrame(kChildAnswerFd, kDirectoryFrame, payload))
      return 1;
    ++directories;
  }
  payload.clear();
  PutU32(payload, directories);
  return WriteFrame(kChildAnswerFd, kEndFrame, payload) ? 0 : 1;
}

// ---- VORN's side ----

// One directory record as DOS is given it.
struct IsoEntry {
  std::string iso_name;  // without ";1" and a trailing "."
  DosName dos_name;
  std::uint8_t attr = 0;
  std::uint32_t time = 0;  // packed DOS date and time
  std::uint32_t extent = 0;
  std::uint32_t size = 0;
  std::string long_name;  // its record's Rock Ridge name, else its Joliet name
};

class IsoDirectory : public Directory {
 public:
  IsoDirectory(std::uint32_t extent, std::uint32_t size) : extent_(extent), size_(size) {}
  DirectoryId Id() const override { return {0, extent_}; }
  std::uint32_t Extent() const { return extent_; }
  std::uint32_t Size() const { return size_; }

 private:
  std::uint32_t extent_;
  std::uint32_t size_;
};

const IsoDirectory& AsIso(const Directory& dir) {
  return static_cast<const IsoDirectory&>(dir);
}

class IsoDrive final : public Drive {
 public:
  IsoDrive(CdVolume volume, int fd, std::string shown_name, std::uint64_t image_bytes)
      : volume_(std::move(volume)), fd_(fd), shown_name_(std::move(shown_name)),
        image_bytes_(image_bytes) {
    std::string id = volume_.volume_id;
    id.erase(id.find_last_not_of(' ') + 1);
    volume_id_ = id;
    // DOS shows the first 11 characters of the volume identifier.
    label_ = volume_id_.substr(0, 11);
    label_.erase(label_.find_last_not_of(' ') + 1);
    for (char& ch : label_) {
      if (static_cast<unsigned char>(ch) < 0x20)
        ch = '_';
    }
  }
  IsoDrive(const IsoDrive&) = delete;
  IsoDrive& operator=(const IsoDrive&) = delete;
  ~IsoDrive() override { close(fd_); }

  DirectoryPtr OpenRoot() override {
    return std::make_shared<IsoDirectory>(volume_.root_extent, volume_.root_bytes);
  }
  std::optional<std::string> OwnLabel() const override {
    if (label_.empty())
      return std::nullopt;
    return label_;
  }
  std::uint32_t LabelTime(const Directory&) override { return volume_.label_time; }
  const DirectoryNames* Names(const Directory& dir, bool fresh) override;
  DirectoryPtr OpenSubdirectory(const Directory& dir, const DirectoryNames& names,
                                std::size_t index) override;
  int ReadEntries(const Directory& dir, const Directory* parent, const EntryFilter& wanted,
                  std::vector<FoundEntry>& out) override;
  std::string Describe(const VolumePath& path) const override {
    return shown_name_ + ":" + Cp437ToUtf8(DosPathText(path));
  }
  VolumeIdentity Identity() override;
  EntryDetails Details(const Directory& dir, std::string_view dos_name) override;
  ContentResult ReadContents(const Directory& dir, std::string_view dos_name,
                             const ContentSink& sink) override;
  std::unique_ptr<FileBytes> OpenContents(const Directory& dir,
                                          std::string_view dos_name) override;

 private:
  // Makes the entries of dir entries_ (kept for the directory read last);
  // false when the directory could not be read whole.
  bool ReadRecords(const IsoDirectory& dir);

  CdVolume volume_;
  int fd_;
  std::string shown_name_;
  std::uint64_t image_bytes_;
  std::string volume_id_;
  std::string label_;
  std::optional<std::uint32_t> read_extent_;
  bool read_whole_ = false;
  std::vector<IsoEntry> entries_;
  DirectoryNames names_;
};

bool IsoDrive::ReadRecords(const IsoDirectory& dir) {
  if (read_extent_ == dir.Extent())
    return read_whole_;
  read_extent_ = dir.Extent();
  entries_.clear();
  read_whole_ = false;
  const auto listing = volume_.directories.find(dir.Extent());
  if (listing == volume_.directories.end() || !listing->second.whole)
    return false;
  for (const CdRecord& record : listing->second.records) {
    if ((record.flags & kIsoAssociated) != 0)
      continue;
    IsoEntry& entry = entries_.emplace_back();
    entry.iso_name = ShownIsoName(record.name);
    entry.attr = kAttrReadOnly;
    if ((record.flags & kIsoDirectory) != 0)
      entry.attr |= kAttrDirectory;
    if ((record.flags & kIsoHidden) != 0)
      entry.attr |= kAttrHidden;
    entry.time = record.time;
    entry.extent = record.extent;
    entry.size = record.bytes;
    entry.long_name =
        !record.rock_ridge_name.empty() ? record.rock_ridge_name : record.joliet_name;
  }
  // The root's "." and ".." are not shown, as on any root.
  if (dir.Extent() == volume_.root_extent && entries_.size() >= 2 &&
      entries_[0].iso_name == "." && entries_[1].iso_name == "..")
    entries_.erase(entries_.begin(), entries_.begin() + 2);

  // DOS names, decided for the directory together from the names in bytewise order.
  std::vector<std::size_t> order(entries_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return entries_[a].iso_name < entries_[b].iso_name;
  });
  std::vector<std::string> sorted;
  for (const std::size_t i : order)
    sorted.push_back(entries_[i].iso_name);
  const std::vector<DosName> dos_names = MakeDosNames(sorted);
  for (std::size_t k = 0; k < order.size(); ++k) {
    IsoEntry& entry = entries_[order[k]];
    entry.dos_name = IsDot(entry.iso_name) ? DosName(entry.iso_name) : dos_names[k];
  }
  read_whole_ = true;
  return true;
}

const DirectoryNames* IsoDrive::Names(const Directory& dir, bool) {
  ReadRecords(AsIso(dir));
  names_.Clear();
  for (const IsoEntry& entry : entries_)
    names_.AddName(entry.iso_name, entry.dos_name);
  return &names_;
}

DirectoryPtr IsoDrive::OpenSubdirectory(const Directory& dir, const DirectoryNames& names,
                                        std::size_t index) {
  if (&names != &names_ || index >= entries_.size())
    return nullptr;
  const IsoEntry& entry = entries_[index];
  if ((entry.attr & kAttrDirectory) == 0)
    return nullptr;
  if (entry.iso_name == ".")
    return std::make_shared<IsoDirectory>(AsIso(dir));
  return std::make_shared<IsoDirectory>(entry.extent, entry.size);
}

int IsoDrive::ReadEntries(const Directory& dir, const Directory*, const EntryFilter& wanted,
                          std::vector<FoundEntry>& out) {
  if (!ReadRecords(AsIso(dir)))
    return kDosGeneralFailure;
  FoundEntry found;
  for (const IsoEntry& entry : entries_) {
    if (!wanted(entry.dos_name.View()))
      continue;
    found.Attr = entry.attr;
    found.Time = entry.time;
    found.Size = entry.size;
    found.Name = entry.dos_name;
    out.push_back(found);
  }
  return kDosOk;
}

VolumeIdentity IsoDrive::Identity() {
  VolumeIdentity identity;
  identity.label = label_;
  identity.boot_label = volume_id_;
  identity.file_system = "ISO 9660";
  identity.format = "CD-ROM";
  identity.total_bytes = volume_.volume_blocks * ISO_BLOCKSIZE;
  identity.image_file = shown_name_;
  identity.image_bytes = image_bytes_;
  return identity;
}

EntryDetails IsoDrive::Details(const Directory& dir, std::string_view dos_name) {
  ReadRecords(AsIso(dir));
  for (const IsoEntry& entry : entries_) {
    if (entry.dos_name.View() != dos_name)
      continue;
    EntryDetails details;
    if (!entry.long_name.empty() && entry.long_name != entry.iso_name &&
        entry.long_name != Cp437ToUtf8(dos_name))
      details.long_name = entry.long_name;
    return details;
  }
  return {};
}

ContentResult IsoDrive::ReadContents(const Directory& dir, std::string_view dos_name,
                                     const ContentSink& sink) {
  ReadRecords(AsIso(dir));
  const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const IsoEntry& e) { return e.dos_name.View() == dos_name; });
  if (entry == entries_.end())
    return {ContentState::NotRead, "not found"};
  if ((entry->attr & kAttrDirectory) != 0)
    return {ContentState::NotRead, "a directory, not a file"};
  std::uint64_t at = std::uint64_t{entry->extent} * ISO_BLOCKSIZE;
  std::uint64_t left = entry->size;
  constexpr std::size_t kRunBytes = 32 * ISO_BLOCKSIZE;
  std::vector<std::uint8_t> run(kRunBytes);
  while (left > 0) {
    const std::uint64_t block = at / ISO_BLOCKSIZE;
    if (at >= image_bytes_)
      return {ContentState::Damaged, "block " + std::to_string(block) + " lies beyond the image"};
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kRunBytes));
    const ssize_t got = pread(fd_, run.data(), want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return {ContentState::Damaged, "block " + std::to_string(block) + " cannot be read"};
    if (got == 0)
      return {ContentState::Damaged, "the file runs past the end of the image"};
    sink(run.data(), static_cast<std::size_t>(got));
    left -= static_cast<std::uint64_t>(got);
    at += static_cast<std::uint64_t>(got);
  }
  return {ContentState::Read, ""};
}

// A file's extent of the image, read through the drive's descriptor.
class IsoFileBytes : public FileBytes {
 public:
  IsoFileBytes(int fd, std::uint64_t start, std::uint64_t size, std::uint64_t image_bytes)
      : fd_(fd), start_(start), size_(size), image_bytes_(image_bytes) {}
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
    std::size_t done = 0;
    while (done < size && offset + done < size_ && start_ + offset + done < image_bytes_) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(size - done, size_ - offset - done));
      const ssize_t got =
          pread(fd_, buffer + done, want, static_cast<off_t>(start_ + offset + done));
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

 private:
  int fd_;
  std::uint64_t start_;
  std::uint64_t size_;
  std::uint64_t image_bytes_;
};

std::unique_ptr<FileBytes> IsoDrive::OpenContents(const Directory& dir,
                                                  std::string_view dos_name) {
  ReadRecords(AsIso(dir));
  const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const IsoEntry& e) { return e.dos_name.View() == dos_name; });
  if (entry == entries_.end() || (entry->attr & kAttrDirectory) != 0)
    return nullptr;
  return std::make_unique<IsoFileBytes>(fd_, std::uint64_t{entry->extent} * ISO_BLOCKSIZE,
                                        entry->size, image_bytes_);
}

bool ParseRecord(PayloadReader& reader, CdRecord& record) {
  return reader.Text(record.name, kLongestName) && reader.U8(record.flags) &&
         reader.U32(record.time) && reader.U32(record.extent) && reader.U32(record.bytes) &&
         reader.Text(record.rock_ridge_name, kLongestName) &&
         reader.Text(record.joliet_name, kLongestName);
}

}  // namespace

bool ParseCdAnswer(std::span<const std::uint8_t> answer, CdVolume& volume, std::string& reason,
                   bool& nonsense) {
  nonsense = true;
  FrameCursor frames(answer);
  std::uint8_t type = 0;
  std::span<const std::uint8_t> payload;
  if (!frames.Next(type, payload)) {
    reason = frames.Whole() ? "it answered nothing" : "its answer ends inside a frame";
    return false;
  }
  if (type == kRefusalFrame) {
    PayloadReader reader(payload);
    if (!reader.Text(reason, kLongestName) || !reader.AtEnd() || reason.empty()) {
      reason = "its refusal is no refusal";
      return false;
    }
    nonsense = false;
    return false;
  }
  PayloadReader head(payload);
  if (type != kVolumeFrame || !head.U32(volume.root_extent) || !head.U32(volume.root_bytes) ||
      !head.U64(volume.volume_blocks) || !head.U32(volume.label_time) ||
      !head.Text(volume.volume_id, kLongestName) || !head.AtEnd()) {
    reason = "its answer starts with no volume";
    return false;
  }
  std::size_t entries = 0;
  std::uint32_t directories = 0;
  while (frames.Next(type, payload)) {
    PayloadReader reader(payload);
    if (type == kEndFrame) {
      std::uint32_t count = 0;
      if (!reader.U32(count) || !reader.AtEnd() || count != directories) {
        reason = "it ended after " + std::to_string(directories) + " directories, saying " +
                 std::to_string(count);
        return false;
      }
      if (frames.Next(type, payload) || !frames.Whole()) {
        reason = "it answered more after its end";
        return false;
      }
      nonsense = false;
      return true;
    }
    std::uint32_t extent = 0, count = 0;
    std::uint8_t whole = 0;
    CdListing listing;
    if (type != kDirectoryFrame || !reader.U32(extent) || !reader.U32(listing.bytes) ||
        !reader.U8(whole) || whole > 1 || !reader.U32(count)) {
      reason = "it answered a frame that is no directory";
      return false;
    }
    if (count > kMaxIsoEntries || entries + count > kMostCdEntries ||
        (whole == 0 && count != 0)) {
      reason = "it answered a directory of " + std::to_string(count) + " records";
      return false;
    }
    listing.whole = whole == 1;
    listing.records.resize(count);
    for (CdRecord& record : listing.records) {
      if (!ParseRecord(reader, record)) {
        reason = "a record of directory " + std::to_string(extent) + " is cut short";
        return false;
      }
    }
    if (!reader.AtEnd()) {
      reason = "directory " + std::to_string(extent) + " holds more than its records";
      return false;
    }
    if (!volume.directories.emplace(extent, std::move(listing)).second) {
      reason = "it answered directory " + std::to_string(extent) + " twice";
      return false;
    }
    entries += count;
    ++directories;
  }
  reason = frames.Whole() ? "its answer ends before its end" : "its answer ends inside a frame";
  return false;
}

std::unique_ptr<Drive> OpenIsoDrive(const std::string& open_path, const std::string& shown_name,
                                    std::uint64_t image_bytes, int keep_fd, std::string& reason) {
  const int fd = open(open_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int open_error = errno;
  if (keep_fd >= 0)
    close(keep_fd);
  if (fd < 0) {
    reason = std::string("an ISO 9660 image that cannot be read (") + std::strerror(open_error) +
             ")";
    return nullptr;
  }
  if (std::string problem; Libiso9660(problem) == nullptr) {
    close(fd);
    reason = "an ISO 9660 image that VORN cannot read: " + problem;
    return nullptr;
  }
  DecoderChild child;
  ChildLimits limits;
  limits.memory_bytes = 1ull << 30;
  limits.cpu_seconds = 120;
  std::string start_reason;
  if (!child.Start(fd, false, limits, [image_bytes] { return DescribeCd(image_bytes); },
                   start_reason)) {
    close(fd);
    reason = "an ISO 9660 image that VORN " + start_reason;
    return nullptr;
  }
  std::vector<std::uint8_t> answer;
  const bool whole = child.ReadAll(answer, kLargestCdAnswerBytes);
  const std::string failure = child.Finish(!whole);
  if (!failure.empty()) {
    close(fd);
    reason = "a damaged ISO 9660 image (its decoder failed: " + failure + ")";
    return nullptr;
  }
  CdVolume volume;
  bool nonsense = false;
  if (!ParseCdAnswer(answer, volume, reason, nonsense)) {
    close(fd);
    if (nonsense)
      reason = "a damaged ISO 9660 image (its decoder failed: " + reason + ")";
    return nullptr;
  }
  if (std::uint64_t{volume.root_extent} * ISO_BLOCKSIZE >= image_bytes) {
    close(fd);
    reason = "an ISO 9660 image truncated before its root directory";
    return nullptr;
  }
  return std::make_unique<IsoDrive>(std::move(volume), fd, shown_name, image_bytes);
}

}  // namespace platform
