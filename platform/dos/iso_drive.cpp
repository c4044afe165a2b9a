/*
 * CD-ROM images through libiso9660. The directory records come from the
 * directory's extent, read with iso9660_iso_seek_read and taken apart with
 * libiso9660's record layout (iso9660_dir_t); the long names from
 * iso9660_ifs_readdir, which gives Rock Ridge names, matched by extent.
 */
#include "platform/dos/iso_drive.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <vector>

#include <cdio/bytesex.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>

#include "platform/cp437.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/image_drive.h"

namespace platform {

namespace {

// Serves an ISO 9660 image as a read-only DOS drive. OpenIsoDrive opens the image and runs Load,
// which must have set the root's extent and size before OpenRoot is called. Listings, details and
// contents all start with ReadRecords, which parses one directory into entries_ and keeps it until
// another is asked for; entries are then found by their DOS name. The extent, a file's first block
// number, identifies a directory, keys the caches and joins a record to its Rock Ridge or Joliet
// name, both read only when needed.
constexpr std::size_t kMaxIsoEntries = 65536;
constexpr std::uint8_t kIsoHidden = 0x01;  // the existence bit
constexpr std::uint8_t kIsoDirectory = 0x02;
constexpr std::uint8_t kIsoAssociated = 0x04;  // another file's companion (a resource fork)
constexpr std::size_t kRecordHeadBytes = 33;   // the fixed part of a directory record

void LogNothing(cdio_log_level_t, const char*) {}

// One directory record as DOS is given it.
struct IsoEntry {
  std::string iso_name;  // without ";1" and a trailing "."
  DosName dos_name;
  std::uint8_t attr = 0;
  std::uint32_t time = 0;  // packed DOS date and time
  std::uint32_t extent = 0;
  std::uint32_t size = 0;
};

// Says only where a directory lies; its entries stay in the drive. Records are read by extent and
// size, while the path serves libiso9660 for the long names alone.
class IsoDirectory : public Directory {
 public:
  IsoDirectory(std::uint32_t extent, std::uint32_t size, std::string library_path)
      : extent_(extent), size_(size), library_path_(std::move(library_path)) {}
  DirectoryId Id() const override { return {0, extent_}; }
  std::uint32_t Extent() const { return extent_; }
  std::uint32_t Size() const { return size_; }
  // The path libiso9660 reaches it by (its Rock Ridge names where it has them).
  const std::string& LibraryPath() const { return library_path_; }

 private:
  std::uint32_t extent_;
  std::uint32_t size_;
  std::string library_path_;
};

// The cast is not checked, so dir must be a directory this drive handed out.
const IsoDirectory& AsIso(const Directory& dir) {
  return static_cast<const IsoDirectory&>(dir);
}

// Works byte by byte, so p needs no alignment and the host's byte order does not matter: 14h 00h
// 00h 00h gives 20.
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The recording time as stored (the local time of the recording, as DOS
// showed it), packed the DOS way within 1980 to 2107.
std::uint32_t PackedTime(const iso9660_dtime_t& time) {
  // The stored year counts from 1900 in one byte. Month, day and clock are pulled into range
  // first, so that a damaged field cannot spill into its neighbour's bits when packed.
  int year = 1900 + time.dt_year;
  int month = std::clamp<int>(time.dt_month, 1, 12);
  int day = std::clamp<int>(time.dt_day, 1, 31);
  int hour = std::min<int>(time.dt_hour, 23);
  int minute = std::min<int>(time.dt_minute, 59);
  int second = std::min<int>(time.dt_second, 59);
  // All fields are replaced together, so a date out of range becomes the nearest one DOS can hold:
  // any day of 1979 gives 1 January 1980. The last second is 58, as DOS counts in steps of two.
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  // Seven bits of year, four of month and five of day; below, five of hour, six of minute and five
  // of half seconds. 15 June 1995, 14:30:20 gives 15 << 9 | 6 << 5 | 15 = 1ECFh and 14 << 11 | 30
  // << 5 | 10 = 73CAh, together 1ECF73CAh.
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
  // The version goes first, as it hides the dot: "README.;1" becomes "README." and then "README",
  // while "README.TXT;1" ends as "README.TXT".
  const std::size_t version = name.rfind(';');
  if (version != std::string::npos)
    name.erase(version);
  if (!name.empty() && name.back() == '.' && name != "." && name != "..")
    name.pop_back();
  return name;
}

// Owns the image handle and the kept descriptor. It remembers one directory's records at a time,
// and the next call of Names refills the list it returned before.
class IsoDrive final : public Drive {
 public:
  IsoDrive(iso9660_t* iso, std::string open_path, std::string shown_name, std::uint64_t image_bytes,
           int keep_fd)
      : iso_(iso),
        open_path_(std::move(open_path)),
        shown_name_(std::move(shown_name)),
        image_bytes_(image_bytes),
        fd_(keep_fd) {}
  IsoDrive(const IsoDrive&) = delete;
  IsoDrive& operator=(const IsoDrive&) = delete;
  ~IsoDrive() override {
    iso9660_close(iso_);
    if (fd_ >= 0)
      close(fd_);
  }

  // The reason the volume cannot be read, or "".
  std::string Load();

  DirectoryPtr OpenRoot() override {
    return std::make_shared<IsoDirectory>(root_extent_, root_size_, "/");
  }
  std::optional<std::string> OwnLabel() const override {
    if (label_.empty())
      return std::nullopt;
    return label_;
  }
  std::uint32_t LabelTime(const Directory&) override { return label_time_; }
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

 private:
  // Reads the records of dir into entries_ (kept for the directory read
  // last); false when the directory could not be read whole.
  bool ReadRecords(const IsoDirectory& dir);
  // The long names of dir's entries by their extent.
  const std::map<std::uint32_t, std::string>& LongNames(const IsoDirectory& dir);
  // The Joliet names of the volume's files by their extent, read once.
  const std::map<std::uint32_t, std::string>& JolietNames();

  iso9660_t* iso_;
  // Needed after opening too: JolietNames opens the image by this path a second time, so it must
  // stay valid while the drive lives.
  std::string open_path_;
  std::string shown_name_;
  std::uint64_t image_bytes_;
  int fd_;
  std::uint32_t root_extent_ = 0;
  std::uint32_t root_size_ = 0;
  std::uint64_t volume_blocks_ = 0;
  std::string volume_id_;
  std::string label_;
  std::uint32_t label_time_ = 0;
  std::optional<std::uint32_t> read_extent_;
  bool read_whole_ = false;
  std::vector<IsoEntry> entries_;
  DirectoryNames names_;
  std::optional<std::uint32_t> long_names_extent_;
  std::map<std::uint32_t, std::string> long_names_;
  std::optional<std::map<std::uint32_t, std::string>> joliet_names_;
  std::vector<std::uint8_t> buffer_;
};

std::string IsoDrive::Load() {
  iso9660_pvd_t pvd;
  if (!iso9660_ifs_read_pvd(iso_, &pvd))
    return "an ISO 9660 image whose volume descriptor cannot be read";
  root_extent_ = from_733(pvd.root_directory_record.extent);
  root_size_ = from_733(pvd.root_directory_record.size);
  volume_blocks_ = from_733(pvd.volume_space_size);
  label_time_ = PackedTime(pvd.root_directory_record.recording_time);
  if (char* id = iso9660_get_volume_id(&pvd)) {
    volume_id_ = id;
    std::free(id);
  }
  // For a name all of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole string
  // goes.
  volume_id_.erase(volume_id_.find_last_not_of(' ') + 1);
  // DOS shows the first 11 characters of the volume identifier.
  label_ = volume_id_.substr(0, 11);
  label_.erase(label_.find_last_not_of(' ') + 1);
  for (char& ch : label_) {
    if (static_cast<unsigned char>(ch) < 0x20)
      ch = '_';
  }
  // Only the root's first block is checked here; ReadRecords checks the whole extent. The product
  // needs 64 bits, as 32 would overflow from block 2097152 on.
  if (static_cast<std::uint64_t>(root_extent_) * ISO_BLOCKSIZE >= image_bytes_)
    return "an ISO 9660 image truncated before its root directory";
  return "";
}

bool IsoDrive::ReadRecords(const IsoDirectory& dir) {
  if (read_extent_ == dir.Extent())
    return read_whole_;
  // Noted before anything can fail: each early return below leaves read_whole_ false, and a second
  // call for the same directory returns that without another read.
  read_extent_ = dir.Extent();
  entries_.clear();
  read_whole_ = false;
  // Rounded up to whole blocks: 2049 bytes take two. The sum is done in 64 bits so that a size
  // near 4 GB does not wrap to a small one.
  const std::uint64_t blocks = (std::uint64_t{dir.Size()} + ISO_BLOCKSIZE - 1) / ISO_BLOCKSIZE;
  if (dir.Size() > kLargestIsoDirectoryBytes ||
      (std::uint64_t{dir.Extent()} + blocks) * ISO_BLOCKSIZE > image_bytes_)
    return false;
  buffer_.assign(blocks * ISO_BLOCKSIZE, 0);
  if (blocks > 0 &&
      iso9660_iso_seek_read(iso_, buffer_.data(), dir.Extent(), static_cast<long>(blocks)) !=
          static_cast<long>(blocks * ISO_BLOCKSIZE))
    return false;

  std::vector<std::string> iso_names;
  std::size_t at = 0;
  while (at < buffer_.size()) {
    const std::size_t block_end = (at / ISO_BLOCKSIZE + 1) * ISO_BLOCKSIZE;
    const auto* record = reinterpret_cast<const iso9660_dir_t*>(&buffer_[at]);
    const std::size_t length = iso9660_get_dir_len(record);
    if (length == 0) {  // the rest of the block is padding
      at = block_end;
      continue;
    }
    const std::uint8_t name_length = buffer_[at + 32];
    // The lengths are compared before the name is copied. A 12-byte name such as "README.TXT;1"
    // needs a record of at least 33 + 12 = 45 bytes; one that claims less fails the whole
    // directory.
    if (length < kRecordHeadBytes || at + length > block_end ||
        kRecordHeadBytes + name_length > length || entries_.size() >= kMaxIsoEntries)
      return false;
    const std::uint8_t flags = record->file_flags;
    // An associated file carries the same name as the file it belongs to, and would be listed as a
    // duplicate.
    if ((flags & kIsoAssociated) == 0) {
      IsoEntry& entry = entries_.emplace_back();
      entry.iso_name = ShownIsoName(RecordName(&buffer_[at + 33], name_length));
      entry.attr = kAttrReadOnly;
      if ((flags & kIsoDirectory) != 0)
        entry.attr |= kAttrDirectory;
      if ((flags & kIsoHidden) != 0)
        entry.attr |= kAttrHidden;
      entry.time = PackedTime(record->recording_time);
      entry.extent = Le32(&buffer_[at + 2]);
      entry.size = Le32(&buffer_[at + 10]);
    }
    at += length;
  }
  // The root's "." and ".." are not shown, as on any root.
  if (dir.Extent() == root_extent_ && entries_.size() >= 2 && entries_[0].iso_name == "." &&
      entries_[1].iso_name == "..")
    entries_.erase(entries_.begin(), entries_.begin() + 2);

  // DOS names, decided for the directory together from the names in bytewise order.
  std::vector<std::size_t> order(entries_.size());
  // Indices are sorted, not the entries, as listings keep the order of the disc. With B before A
  // on the disc, order is {1, 0}, and the first DOS name made goes to entries_[1].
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
    entry.dos_name =
        entry.iso_name == "." || entry.iso_name == ".." ? DosName(entry.iso_name) : dos_names[k];
  }
  read_whole_ = true;
  return true;
}

// Adds one name per entry in the same order, so an index into the result is also an index into
// entries_; OpenSubdirectory depends on it. The second argument is not used.
const DirectoryNames* IsoDrive::Names(const Directory& dir, bool) {
  ReadRecords(AsIso(dir));
  names_.Clear();
  for (const IsoEntry& entry : entries_)
    names_.AddName(entry.iso_name, entry.dos_name);
  return &names_;
}

DirectoryPtr IsoDrive::OpenSubdirectory(const Directory& dir, const DirectoryNames& names,
                                        std::size_t index) {
  // An index has a meaning only for the list Names filled last, and dir must be the directory it
  // was filled for, with no other one read in between.
  if (&names != &names_ || index >= entries_.size())
    return nullptr;
  const IsoEntry entry = entries_[index];
  if ((entry.attr & kAttrDirectory) == 0)
    return nullptr;
  const IsoDirectory& parent = AsIso(dir);
  if (entry.iso_name == ".")
    return std::make_shared<IsoDirectory>(parent);
  // Its path for libiso9660: its long name where it has one.
  const auto& long_names = LongNames(parent);
  const auto found = long_names.find(entry.extent);
  std::string path = parent.LibraryPath();
  if (path.back() != '/')
    path += '/';
  path += found != long_names.end() ? found->second : entry.iso_name;
  return std::make_shared<IsoDirectory>(entry.extent, entry.size, path);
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
    // The size field is signed, so a 3 GB file is shown as 2147483647 bytes; ReadContents still
    // uses the full size.
    found.Size = static_cast<std::int32_t>(std::min<std::uint32_t>(entry.size, INT32_MAX));
    found.Name = entry.dos_name;
    out.push_back(found);
  }
  return kDosOk;
}

// Holds one directory's names. The extent is noted before the read, so a path libiso9660 cannot
// list leaves an empty map and is not tried again until another directory has been asked for.
const std::map<std::uint32_t, std::string>& IsoDrive::LongNames(const IsoDirectory& dir) {
  if (long_names_extent_ == dir.Extent())
    return long_names_;
  long_names_extent_ = dir.Extent();
  long_names_.clear();
  if (CdioList_t* list = iso9660_ifs_readdir(iso_, dir.LibraryPath().c_str())) {
    for (CdioListNode_t* node = _cdio_list_begin(list); node != nullptr;
         node = _cdio_list_node_next(node)) {
      const auto* stat = static_cast<const iso9660_stat_t*>(_cdio_list_node_data(node));
      const std::string name = stat->filename;
      // Without Rock Ridge the name is the stored one, ";1" and all.
      if (stat->rr.b3_rock == yep && name != "." && name != "..")
        long_names_.emplace(static_cast<std::uint32_t>(stat->lsn), name);
    }
    iso9660_filelist_free(list);
  }
  return long_names_;
}

const std::map<std::uint32_t, std::string>& IsoDrive::JolietNames() {
  if (joliet_names_)
    return *joliet_names_;
  // Set first, so that each failure below leaves an empty map and the volume is walked at most
  // once.
  joliet_names_.emplace();
  // Joliet is a second directory tree whose file records point to the same extents, so the extent
  // joins the two. iso_ was opened for Rock Ridge alone, hence a handle of its own.
  iso9660_t* joliet = iso9660_open_ext(open_path_.c_str(), ISO_EXTENSION_JOLIET);
  if (joliet == nullptr)
    return *joliet_names_;
  if (iso9660_ifs_get_joliet_level(joliet) > 0) {
    // Breadth first, bounded as a walk of DOS is.
    std::vector<std::string> pending{"/"};
    std::size_t seen = 0;
    constexpr std::size_t kMostEntries = 1 << 20;
    while (!pending.empty() && seen < kMostEntries) {
      // Takes the path added last, so one branch is followed down before the next.
      const std::string path = pending.back();
      pending.pop_back();
      CdioList_t* list = iso9660_ifs_readdir(joliet, path.c_str());
      if (list == nullptr)
        continue;
      // Every entry counts, "." and ".." too, so even a tree whose directories point back to their
      // parents comes to an end.
      for (CdioListNode_t* node = _cdio_list_begin(list); node != nullptr && seen < kMostEntries;
           node = _cdio_list_node_next(node), ++seen) {
        const auto* stat = static_cast<const iso9660_stat_t*>(_cdio_list_node_data(node));
        const std::string name = stat->filename;
        if (name == "." || name == "..")
          continue;
        if (stat->type == iso9660_stat_s::_STAT_DIR) {
          if (path.size() + name.size() < 1024)
            pending.push_back(path + name + "/");
        } else {
          joliet_names_->emplace(static_cast<std::uint32_t>(stat->lsn), name);
        }
      }
      iso9660_filelist_free(list);
    }
  }
  iso9660_close(joliet);
  return *joliet_names_;
}

VolumeIdentity IsoDrive::Identity() {
  VolumeIdentity identity;
  identity.label = label_;
  identity.boot_label = volume_id_;
  identity.file_system = "ISO 9660";
  identity.format = "CD-ROM";
  identity.total_bytes = volume_blocks_ * ISO_BLOCKSIZE;
  identity.image_file = shown_name_;
  identity.image_bytes = image_bytes_;
  return identity;
}

EntryDetails IsoDrive::Details(const Directory& dir, std::string_view dos_name) {
  const IsoDirectory& iso_dir = AsIso(dir);
  ReadRecords(iso_dir);
  for (const IsoEntry& entry : entries_) {
    if (entry.dos_name.View() != dos_name)
      continue;
    const std::uint32_t extent = entry.extent;
    const std::string iso_name = entry.iso_name;
    EntryDetails details;
    // Rock Ridge's name, else Joliet's (known for files: a Joliet
    // directory has an extent of its own).
    const auto& long_names = LongNames(iso_dir);
    auto found = long_names.find(extent);
    std::string long_name = found != long_names.end() ? found->second : iso_name;
    // JolietNames may walk the whole volume, so it is asked only when Rock Ridge gave nothing new
    // and the entry is a file.
    if (long_name == iso_name && (entry.attr & kAttrDirectory) == 0) {
      const auto& joliet = JolietNames();
      if (const auto named = joliet.find(extent); named != joliet.end())
        long_name = named->second;
    }
    if (long_name != iso_name && long_name != Cp437ToUtf8(dos_name))
      details.long_name = long_name;
    return details;
  }
  return {};
}

// Hands the file to sink in order, in pieces of at most 64 KB. A Damaged result can follow pieces
// already delivered. An empty file gives Read without a call of sink.
ContentResult IsoDrive::ReadContents(const Directory& dir, std::string_view dos_name,
                                     const ContentSink& sink) {
  ReadRecords(AsIso(dir));
  const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const IsoEntry& e) { return e.dos_name.View() == dos_name; });
  if (entry == entries_.end())
    return {ContentState::NotRead, "not found"};
  if ((entry->attr & kAttrDirectory) != 0)
    return {ContentState::NotRead, "a directory, not a file"};
  const std::uint32_t extent = entry->extent;
  std::uint64_t left = entry->size;
  constexpr std::uint64_t kRunBlocks = 32;
  std::vector<std::uint8_t> run(kRunBlocks * ISO_BLOCKSIZE);
  // A full step is right even after a shorter run: that run either finished the file or reached
  // the end of the image, where the next check stops.
  for (std::uint64_t block = extent; left > 0; block += kRunBlocks) {
    if (block * ISO_BLOCKSIZE >= image_bytes_)
      return {ContentState::Damaged, "block " + std::to_string(block) + " lies beyond the image"};
    // Bounded by the buffer, the rest of the file and the rest of the image, the last two rounded
    // up to whole blocks. For 70000 bytes the runs are 32 blocks and then 3, for the remaining
    // 4464 bytes.
    const std::uint64_t blocks = std::min<std::uint64_t>(
        kRunBlocks,
        std::min((left + ISO_BLOCKSIZE - 1) / ISO_BLOCKSIZE,
                 (image_bytes_ - block * ISO_BLOCKSIZE + ISO_BLOCKSIZE - 1) / ISO_BLOCKSIZE));
    const long got = iso9660_iso_seek_read(iso_, run.data(), static_cast<lsn_t>(block),
                                           static_cast<long>(blocks));
    if (got <= 0)
      return {ContentState::Damaged, "block " + std::to_string(block) + " cannot be read"};
    const std::uint64_t hand = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(got));
    sink(run.data(), static_cast<std::size_t>(hand));
    left -= hand;
    if (left > 0 && static_cast<std::uint64_t>(got) < blocks * ISO_BLOCKSIZE)
      return {ContentState::Damaged, "the file runs past the end of the image"};
  }
  return {ContentState::Read, ""};
}

}  // namespace

std::unique_ptr<Drive> OpenIsoDrive(const std::string& open_path, const std::string& shown_name,
                                    std::uint64_t image_bytes, int keep_fd, std::string& reason) {
  // libcdio would warn about odd images on standard error.
  cdio_log_set_handler(LogNothing);
  iso9660_t* iso = iso9660_open_ext(open_path.c_str(), ISO_EXTENSION_ROCK_RIDGE);
  if (iso == nullptr) {
    // keep_fd is taken over in every case: no drive exists yet to close it, so it is closed here.
    if (keep_fd >= 0)
      close(keep_fd);
    reason = "an ISO 9660 image that cannot be read";
    return nullptr;
  }
  auto drive = std::make_unique<IsoDrive>(iso, open_path, shown_name, image_bytes, keep_fd);
  reason = drive->Load();
  // Dropping the drive closes the image and keep_fd as well.
  if (!reason.empty())
    return nullptr;
  return drive;
}

}  // namespace platform
