/*
 * The record keeper over the DOS side. One instance; it watches only while
 * a sink is attached, and only the walk's searches made while a disk is
 * open count. When a sink wants pages, entries wait in pending until their
 * directory's listing is done, so the page source can tell the pages they
 * were printed on; otherwise each is handed on as it comes.
 */
#include "platform/record/record_keeper.h"

#include <algorithm>
#include <memory>
#include <variant>

#include "platform/archives/archive_formats.h"
#include "platform/archives/archive_reader.h"
#include "platform/dos/dos_observer.h"
#include "platform/record/archive_members.h"
#include "platform/dos/dos_state.h"
#include "platform/text/cp437.h"
#include "platform/text/host_messages.h"

namespace platform {

namespace {

constexpr std::size_t kFirstFileProblemsKept = 10;
constexpr std::size_t kMaxReusedRecords = 4096;
// A file up to this size is kept while it is summed, to be read as an
// archive from memory; a larger one is read again through its drive.
constexpr std::uint64_t kMaxHeldFileBytes = std::uint64_t{16} << 20;
constexpr std::size_t kKeptFileBytes = std::size_t{2} << 20;

// A file's contents as an archive reader reads them, through its drive.
class DriveFileSource : public archives::ByteSource {
 public:
  explicit DriveFileSource(std::unique_ptr<FileBytes> file) : file_(std::move(file)) {}
  std::uint64_t Size() const override { return file_->Size(); }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
    return file_->ReadAt(offset, buffer, size);
  }

 private:
  std::unique_ptr<FileBytes> file_;
};

// Whether bytes tell an archive whose members the record reads.
bool TellsArchive(std::span<const std::uint8_t> bytes) {
  archives::MemorySource source(bytes);
  return archives::OpenArchive(source) != nullptr;
}

void ClearDetails(EntryDetails& details) {
  details.long_name.clear();
  details.first_cluster.reset();
}

bool IsDotEntry(std::string_view name) {
  return !name.empty() && name[0] == '.' &&
         (name.size() == 1 || (name.size() == 2 && name[1] == '.'));
}

// The DOS path of the entry named name in directory: "\\A\\B.ZIP".
std::string EntryPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '\\')
    path += '\\';
  path += name;
  return path;
}

bool IsListed(const FoundEntry& entry) {
  return (entry.Attr & kAttrVolumeId) == 0 && !IsDotEntry(entry.Name.View());
}

// What the reading of an entry's archive found, held until the entry is
// handed on: a member or an archive's end, of the entry owner of the
// directory's pending entries (0 with no pages to wait for).
struct ArchiveFinding {
  std::size_t owner = 0;
  std::variant<MemberRecord, ArchiveRecord> what;
};

class RecordKeeper : public DosObserver, private MemberSink {
 public:
  std::vector<RecordSink*> sinks;
  RecordPageSource page_source;
  bool sink_wants_pages = false;
  bool sink_wants_sha256 = false;
  bool sink_wants_member_sums = false;
  bool sink_wants_details = false;
  bool sinks_find_details = false;  // every sink finds them in the names

  bool AskingPages() const { return asking_pages_; }
  // Notes a change of the sinks or the page source.
  void NoteAsked() { asking_pages_ = sink_wants_pages && page_source; }
  RecordProblems problems;

  void BeginDisk(const std::string& name, const std::string& problem);
  void EndDisk(std::uint32_t first_page);
  void EndRun(bool complete);

  void SearchStarted(const SearchPlace& place, std::string_view pattern,
                     std::uint8_t attr_mask) override;
  void EntryDelivered(const SearchPlace& place, const FoundEntry& entry) override;
  void SearchEnded(const SearchPlace& place, int status) override;

 private:
  void FlushDirectory();
  EntryRecord& NextPending();
  EntryRecord& NextImmediate();
  void HandOn(const EntryRecord& record);
  void HandOnPending();
  void ReadContentsOf(const SearchPlace& place, EntryRecord& record);
  void NoteFileProblem(const SearchPlace& place, const EntryRecord& record, std::string what);
  // Reads the members of the file of record when its bytes (kept in contents_
  // when whole, else read again through its drive) tell an archive.
  void ReadMembersOf(const SearchPlace& place, const EntryRecord& record, bool held_whole);
  void Member(const MemberRecord& member) override;
  void ArchiveEnded(const ArchiveRecord& listing) override;
  // Whether findings of archives wait to be handed on.
  bool FindingsWaiting() const { return findings_handed_ < findings_.size(); }
  // Hands on the findings of the entry owner after it.
  void HandOnFindings(const EntryRecord& record, std::size_t owner);
  void GatherDeletedEntries(const SearchPlace& place);
  void MarkTooDeep(EntryRecord& record) const;
  bool DetailsInNames(const SearchPlace& place);
  // The details of record's entry from its volume, when a sink wants them.
  void LookUpDetails(const SearchPlace& place, EntryRecord& record);
  // Counts a listed file in the disk's record.
  void CountFile(const FoundEntry& entry);

  bool asking_pages_ = false;
  std::uint32_t disks_begun_ = 0;
  bool disk_open_ = false;
  bool watching_ = false;      // a walk search of the open disk is under way
  bool names_asked_ = false;   // the volume was asked for the search's names
  bool names_listed_ = false;  // the sinks were given them
  bool read_contents_ = false;
  bool read_members_ = false;  // archives' members are read with the contents
  bool run_ended_ = false;
  DiskRecord disk_;
  std::string directory_;  // the DOS path of the directory searched
  // The directory's entries: the first pending_count_ of pending_, whose
  // records are reused from one directory to the next.
  std::vector<EntryRecord> pending_;
  std::size_t pending_count_ = 0;
  // With no pages to wait for, each entry's record, handed on at once; its
  // directory is set as the search starts.
  EntryRecord immediate_;
  std::vector<EntryRecord> deleted_;  // the directory's deleted entries, handed on after pending_
  ContentSummer summer_;
  // What the disk's files are read for, and the file read now (its bytes
  // kept when it is small enough to be read as an archive).
  ContentRequest request_;
  SummedContents contents_;
  ArchiveMemberReader member_reader_;
  // The members of the directory's entries, in order, and where the next
  // belong: the entry, its place, and the DOS path it has on the volume.
  std::vector<ArchiveFinding> findings_;
  std::size_t findings_handed_ = 0;
  const SearchPlace* member_place_ = nullptr;
  std::size_t member_owner_ = 0;
  std::string member_file_;  // the archive's name in its directory (code page 437)
};

RecordConfig record_config;
std::unique_ptr<RecordKeeper> keeper = std::make_unique<RecordKeeper>();

void RecordKeeper::BeginDisk(const std::string& name, const std::string& problem) {
  if (disk_open_)
    EndDisk(0);
  const char letter = dos_state.current_drive;
  const DriveState& drive = dos_state.drives[static_cast<std::size_t>(letter - 'A')];
  disk_ = {};
  disk_.number = ++disks_begun_;
  disk_.name = name;
  disk_.letter = letter;
  disk_.problem = problem.empty() ? drive.problem : problem;
  if (drive.volume) {
    disk_.identity = drive.volume->Identity();
    read_contents_ = drive.volume->HostRoot() == nullptr || record_config.hash_contents;
    read_members_ = read_contents_ && record_config.read_members;
    request_.with_sha256 = sink_wants_sha256;
    request_.keep_bytes = read_members_ ? kMaxHeldFileBytes : 0;
    request_.worth_keeping = read_members_ ? &TellsArchive : nullptr;
    if (read_contents_)
      drive.volume->SumContentsAhead(request_);
  } else {
    read_contents_ = false;
    read_members_ = false;
    if (disk_.problem.empty())
      disk_.problem = "no disk in the drive";
  }
  disk_.identity.label = drive.label ? drive.label->Str() : std::string();
  disk_.damage = disk_.identity.damage;
  disk_.image_name = drive.image_name;
  if (!disk_.identity.image_sha256.empty()) {
    disk_.image_sha256 = disk_.identity.image_sha256;
  } else if (!disk_.identity.image_file.empty()) {
    std::array<std::uint8_t, 32> digest{};
    std::string reason;
    if (FileSha256(disk_.identity.image_file, digest, reason))
      disk_.image_sha256 = HexText(digest);
  }
  if (!disk_.problem.empty()) {
    const std::string where = disk_.identity.image_file.empty() ? std::string(1, letter) + ":"
                                                                : disk_.identity.image_file;
    problems.disks.push_back({EscapeControls(where), disk_.problem});
  } else if (!disk_.damage.empty()) {
    problems.damaged_disks.push_back({EscapeControls(disk_.identity.image_file), disk_.damage});
  }
  disk_open_ = true;
  for (RecordSink* sink : sinks)
    sink->DiskBegun(disk_);
}

void RecordKeeper::EndDisk(std::uint32_t first_page) {
  if (!disk_open_)
    return;
  FlushDirectory();
  if (disk_.first_page == 0)
    disk_.first_page = first_page;
  disk_open_ = false;
  watching_ = false;
  for (RecordSink* sink : sinks)
    sink->DiskEnded(disk_);
}

void RecordKeeper::EndRun(bool complete) {
  if (run_ended_)
    return;
  EndDisk(0);
  run_ended_ = true;
  for (RecordSink* sink : sinks)
    sink->RunEnded(complete);
}

void RecordKeeper::SearchStarted(const SearchPlace& place, std::string_view /*pattern*/,
                                 std::uint8_t /*attr_mask*/) {
  if (!disk_open_ || !place.walk)
    return;
  FlushDirectory();
  watching_ = true;
  directory_ = DosPathText(*place.path);
  immediate_.disk = disk_.number;
  immediate_.directory = directory_;
  names_asked_ = false;
  names_listed_ = false;
  ++disk_.directories;
  GatherDeletedEntries(place);
}

void RecordKeeper::EntryDelivered(const SearchPlace& place, const FoundEntry& entry) {
  if (!watching_ || !IsListed(entry))
    return;
  const bool asking_pages = AskingPages();
  EntryRecord& record = asking_pages ? NextPending() : NextImmediate();
  record.entry = entry;
  const bool directory = (entry.Attr & kAttrDirectory) != 0;
  if (place.volume != nullptr && place.directory != nullptr) {
    if (DetailsInNames(place)) {
      ClearDetails(record.details);
      record.details_in_names = true;
    } else {
      LookUpDetails(place, record);
    }
    if (!directory && read_contents_) {
      member_owner_ = asking_pages ? pending_count_ - 1 : 0;
      ReadContentsOf(place, record);
    }
  } else {
    ClearDetails(record.details);
  }
  if (directory)
    MarkTooDeep(record);
  else
    CountFile(entry);
  if (!asking_pages) {
    HandOn(record);
    if (FindingsWaiting())
      HandOnFindings(record, 0);
  }
}

void RecordKeeper::LookUpDetails(const SearchPlace& place, EntryRecord& record) {
  if (sink_wants_details)
    place.volume->FillDetails(*place.directory, record.entry.Name.View(), record.details);
  else
    ClearDetails(record.details);
}

void RecordKeeper::CountFile(const FoundEntry& entry) {
  ++disk_.files;
  disk_.bytes += entry.Size;
  if (disk_.oldest == 0 || entry.Time < disk_.oldest)
    disk_.oldest = entry.Time;
  disk_.newest = std::max(disk_.newest, entry.Time);
}

// What reading an entry made of its record, as before it was read.
void ClearOutcome(EntryRecord& record) {
  record.state = EntryState::Listed;
  record.sums.reset();
  record.reason.clear();
  record.page = 0;
  record.details_in_names = false;
}

// Whether the sinks find the entry's details in the names the search lists
// from, which they are given before its first entry.
bool RecordKeeper::DetailsInNames(const SearchPlace& place) {
  if (!sinks_find_details || !sink_wants_details || asking_pages_)
    return false;
  if (!names_asked_) {
    names_asked_ = true;
    if (const DirectoryNames* names = place.volume->ListedNames(*place.directory)) {
      names_listed_ = true;
      for (RecordSink* sink : sinks)
        sink->NamesListed(*names);
    }
  }
  return names_listed_;
}

// A record for the next entry, as a new one (but for its details, which
// are always given), its strings' room kept.
EntryRecord& RecordKeeper::NextPending() {
  if (pending_count_ == pending_.size())
    pending_.emplace_back();
  EntryRecord& record = pending_[pending_count_++];
  record.disk = disk_.number;
  record.directory = directory_;
  ClearOutcome(record);
  return record;
}

EntryRecord& RecordKeeper::NextImmediate() {
  ClearOutcome(immediate_);
  return immediate_;
}

void RecordKeeper::SearchEnded(const SearchPlace&, int) {
  watching_ = false;
}

void RecordKeeper::ReadContentsOf(const SearchPlace& place, EntryRecord& record) {
  place.volume->SumContents(*place.directory, record.entry.Name.View(), request_, summer_,
                            contents_);
  ContentResult& result = contents_.result;
  const ContentSums& sums = contents_.sums;
  // A host file that grew or shrank since it was listed has sums of other
  // bytes than those of the size the record gives.
  if (result.state == ContentState::Read && place.volume->HostRoot() != nullptr &&
      sums.bytes != record.entry.Size) {
    result = {ContentState::NotRead, "changed while it was read"};
  }
  switch (result.state) {
    case ContentState::Read:
      record.sums = sums;
      // Bytes looked at whole and not kept tell no archive.
      if (read_members_ && (!contents_.looked_at || !contents_.kept.empty()))
        ReadMembersOf(place, record, contents_.kept.size() == sums.bytes);
      break;
    case ContentState::Damaged:
      // The DOS side names damaged files, once each, on paper and at the end.
      record.state = EntryState::Damaged;
      record.reason = result.reason;
      NoteDamagedFile(place, record.entry.Name.View(), result.reason);
      break;
    case ContentState::NotRead:
      record.state = EntryState::NotRead;
      record.reason = result.reason;
      ++problems.unread_files;
      NoteFileProblem(place, record, "could not be read (" + result.reason + ")");
      break;
    case ContentState::Unavailable:
      break;
  }
}

void RecordKeeper::ReadMembersOf(const SearchPlace& place, const EntryRecord& record,
                                 bool held_whole) {
  member_reader_.SetSums(sink_wants_sha256, sink_wants_member_sums);
  member_place_ = &place;
  member_file_ = record.entry.Name.View();
  const std::string path = EntryPath(directory_, member_file_);
  if (held_whole) {
    archives::MemorySource source(contents_.kept);
    member_reader_.Read(source, disk_.number, path, *this);
  } else if (std::unique_ptr<FileBytes> file =
                 place.volume->OpenContents(*place.directory, member_file_)) {
    DriveFileSource source(std::move(file));
    member_reader_.Read(source, disk_.number, path, *this);
  }
  member_place_ = nullptr;
  if (contents_.kept.capacity() > kKeptFileBytes)
    std::vector<std::uint8_t>().swap(contents_.kept);
}

// The name the DOS side notes a member's damage under: the archive's own
// and the path inside, "PKG.ZIP>DOCS/MANUAL.TXT".
std::string DamagedMemberName(const std::string& archive_file, const std::string& archive_path,
                              std::size_t directory_chars, const std::string& member) {
  std::string name = archive_file;
  name += std::string_view(archive_path).substr(std::min(archive_path.size(), directory_chars));
  if (!member.empty())
    name += ">" + member;
  return name;
}

void RecordKeeper::Member(const MemberRecord& member) {
  if (member.state == EntryState::Damaged) {
    const std::size_t directory_chars = EntryPath(directory_, member_file_).size();
    NoteDamagedFile(*member_place_,
                    DamagedMemberName(member_file_, member.archive, directory_chars, member.name),
                    member.reason);
  }
  findings_.push_back({member_owner_, member});
}

void RecordKeeper::ArchiveEnded(const ArchiveRecord& listing) {
  // A listing cut short after some members is damage; an archive whose
  // headers fit no member at all may be no archive, its reason is only noted.
  if (!listing.reason.empty() && listing.members > 0) {
    const std::size_t directory_chars = EntryPath(directory_, member_file_).size();
    NoteDamagedFile(*member_place_,
                    DamagedMemberName(member_file_, listing.path, directory_chars, ""),
                    "its listing ends early: " + listing.reason);
  }
  findings_.push_back({member_owner_, listing});
}

void RecordKeeper::HandOnFindings(const EntryRecord& record, std::size_t owner) {
  for (; findings_handed_ < findings_.size() && findings_[findings_handed_].owner == owner;
       ++findings_handed_) {
    const ArchiveFinding& finding = findings_[findings_handed_];
    for (RecordSink* sink : sinks) {
      if (const auto* member = std::get_if<MemberRecord>(&finding.what))
        sink->MemberRecorded(record, *member);
      else
        sink->ArchiveEnded(record, std::get<ArchiveRecord>(finding.what));
    }
  }
  if (findings_handed_ == findings_.size()) {
    findings_.clear();
    findings_handed_ = 0;
  }
}

void RecordKeeper::NoteFileProblem(const SearchPlace& place, const EntryRecord& record,
                                   std::string what) {
  if (problems.first_files.size() >= kFirstFileProblemsKept)
    return;
  const bool host = place.volume->HostRoot() != nullptr;
  std::string where = place.volume->Describe(*place.path);
  EntryDetails details;
  place.volume->FillDetails(*place.directory, record.entry.Name.View(), details);
  if (where.empty() || (where.back() != '/' && where.back() != '\\'))
    where += host ? '/' : '\\';
  where += host && !details.long_name.empty() ? details.long_name
                                              : Cp437ToUtf8(record.entry.Name.View());
  problems.first_files.push_back({EscapeControls(where), std::move(what)});
}

// A subdirectory whose DOS path would pass 64 characters is listed but
// never entered: the record says it was skipped.
void RecordKeeper::MarkTooDeep(EntryRecord& record) const {
  const std::size_t chars =
      (directory_ == "\\" ? 0 : directory_.size()) + 1 + record.entry.Name.Length();
  if (chars > kMaxDosPathChars) {
    record.state = EntryState::Skipped;
    record.reason = "its DOS path would pass 64 characters";
  }
}

// The deleted entries that survive in the directory searched, for the
// record only: no listing holds them, no count takes them, nothing is read.
void RecordKeeper::GatherDeletedEntries(const SearchPlace& place) {
  deleted_.clear();
  if (place.volume == nullptr || place.directory == nullptr)
    return;
  std::vector<DeletedEntry> found;
  place.volume->DeletedEntries(*place.directory, found);
  for (const DeletedEntry& entry : found) {
    EntryRecord& record = deleted_.emplace_back();
    record.disk = disk_.number;
    record.directory = directory_;
    record.entry = entry.entry;
    record.details.long_name = entry.long_name;
    record.details.first_cluster = entry.first_cluster;
    record.state = EntryState::Deleted;
  }
}

void RecordKeeper::FlushDirectory() {
  HandOnPending();
  for (const EntryRecord& record : deleted_)
    HandOn(record);
  deleted_.clear();
}

void RecordKeeper::HandOn(const EntryRecord& record) {
  for (RecordSink* sink : sinks)
    sink->EntryRecorded(record);
}

// The entries waiting, with their pages when they are asked for.
void RecordKeeper::HandOnPending() {
  if (pending_count_ == 0)
    return;
  const std::span<EntryRecord> entries(pending_.data(), pending_count_);
  if (AskingPages())
    page_source(entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const EntryRecord& record = entries[i];
    if (record.page != 0 && (disk_.first_page == 0 || record.page < disk_.first_page))
      disk_.first_page = record.page;
    HandOn(record);
    if (FindingsWaiting())
      HandOnFindings(record, i);
  }
  pending_count_ = 0;
  // A directory of very many entries does not keep their room.
  if (pending_.size() > kMaxReusedRecords)
    std::vector<EntryRecord>().swap(pending_);
}

}  // namespace

void AddRecordSink(RecordSink* sink) {
  keeper->sinks.push_back(sink);
  keeper->sink_wants_pages = keeper->sink_wants_pages || sink->WantsPages();
  keeper->sink_wants_sha256 = keeper->sink_wants_sha256 || sink->WantsContentSha256();
  keeper->sink_wants_member_sums = keeper->sink_wants_member_sums || sink->WantsMemberSums();
  keeper->sink_wants_details = keeper->sink_wants_details || sink->WantsDetails();
  keeper->sinks_find_details =
      std::all_of(keeper->sinks.begin(), keeper->sinks.end(),
                  [](const RecordSink* each) { return each->FindsDetailsInNames(); });
  keeper->NoteAsked();
  SetDosObserver(keeper.get());
}

bool KeepingRecord() {
  return !keeper->sinks.empty();
}

void SetRecordPageSource(RecordPageSource source) {
  keeper->page_source = std::move(source);
  keeper->NoteAsked();
}

bool RecordingPages() {
  return keeper->AskingPages();
}

void RecordDiskBegun(const std::string& name, const std::string& problem) {
  if (KeepingRecord())
    keeper->BeginDisk(name, problem);
}

void RecordDiskEnded(std::uint32_t first_page) {
  if (KeepingRecord())
    keeper->EndDisk(first_page);
}

void RecordRunEnded(bool complete) {
  if (KeepingRecord())
    keeper->EndRun(complete);
}

const RecordProblems& RecordedProblems() {
  return keeper->problems;
}

void ResetRecordKeeper(const RecordConfig& config) {
  record_config = config;
  if (dos_state.observer == keeper.get())
    SetDosObserver(nullptr);
  keeper = std::make_unique<RecordKeeper>();
}

}  // namespace platform
