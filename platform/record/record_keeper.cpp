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

#include "platform/dos/dos_observer.h"
#include "platform/dos/dos_state.h"
#include "platform/text/cp437.h"
#include "platform/text/host_messages.h"

namespace platform {

namespace {

constexpr std::size_t kFirstFileProblemsKept = 10;
constexpr std::size_t kMaxReusedRecords = 4096;

void ClearDetails(EntryDetails& details) {
  details.long_name.clear();
  details.first_cluster.reset();
}

bool IsDotEntry(std::string_view name) {
  return !name.empty() && name[0] == '.' &&
         (name.size() == 1 || (name.size() == 2 && name[1] == '.'));
}

bool IsListed(const FoundEntry& entry) {
  return (entry.Attr & kAttrVolumeId) == 0 && !IsDotEntry(entry.Name.View());
}

class RecordKeeper : public DosObserver {
 public:
  std::vector<RecordSink*> sinks;
  RecordPageSource page_source;
  bool sink_wants_pages = false;
  bool sink_wants_sha256 = false;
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
  void GatherDeletedEntries(const SearchPlace& place);
  void MarkTooDeep(EntryRecord& record) const;
  bool DetailsInNames(const SearchPlace& place);

  bool asking_pages_ = false;
  std::uint32_t disks_begun_ = 0;
  bool disk_open_ = false;
  bool watching_ = false;      // a walk search of the open disk is under way
  bool names_asked_ = false;   // the volume was asked for the search's names
  bool names_listed_ = false;  // the sinks were given them
  bool read_contents_ = false;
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
  } else {
    read_contents_ = false;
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
    if (!sink_wants_details) {
      ClearDetails(record.details);
    } else if (DetailsInNames(place)) {
      ClearDetails(record.details);
      record.details_in_names = true;
    } else {
      place.volume->FillDetails(*place.directory, entry.Name.View(), record.details);
    }
    if (!directory && read_contents_)
      ReadContentsOf(place, record);
  } else {
    ClearDetails(record.details);
  }
  MarkTooDeep(record);
  if (!directory) {
    ++disk_.files;
    disk_.bytes += entry.Size;
    if (disk_.oldest == 0 || entry.Time < disk_.oldest)
      disk_.oldest = entry.Time;
    disk_.newest = std::max(disk_.newest, entry.Time);
  }
  if (!asking_pages)
    HandOn(record);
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
  if (!sinks_find_details || asking_pages_)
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
  summer_.SetWithSha256(sink_wants_sha256);
  ContentResult result = place.volume->ReadContents(
      *place.directory, record.entry.Name.View(),
      [this](const std::uint8_t* data, std::size_t bytes) { summer_.Add(data, bytes); });
  const ContentSums sums = summer_.Finish();
  // A host file that grew or shrank since it was listed has sums of other
  // bytes than those of the size the record gives.
  if (result.state == ContentState::Read && place.volume->HostRoot() != nullptr &&
      sums.bytes != record.entry.Size) {
    result = {ContentState::NotRead, "changed while it was read"};
  }
  switch (result.state) {
    case ContentState::Read:
      record.sums = sums;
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
  if ((record.entry.Attr & kAttrDirectory) == 0)
    return;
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
  for (const EntryRecord& record : entries) {
    if (record.page != 0 && (disk_.first_page == 0 || record.page < disk_.first_page))
      disk_.first_page = record.page;
    HandOn(record);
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
