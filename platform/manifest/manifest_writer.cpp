/*
 * The manifest writer: sends each record's text (manifest_text.h) to the
 * staged file as soon as the record keeper hands it over, the entries
 * through a row pipeline of its own.
 */
#include "platform/manifest/manifest_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/process/signals.h"

namespace platform {

namespace {

// The endings an ending signal writes: after a record outside a game, and
// inside one (DAT).
constexpr std::size_t kEndingOutsideGame = 0;
constexpr std::size_t kEndingInsideGame = 1;

// The mark after a DAT disk's last entry: its game closes there.
constexpr std::uint32_t kGameEndMark = 1;

}  // namespace

void WriteActiveManifestRows() {
  DrainRecordPipelines();
}

ManifestWriter::ManifestWriter(std::string path, ManifestFormat format, std::time_t created)
    : file_(std::move(path)),
      format_(format),
      created_(created),
      rows_("vorn-manifest", [this](BatchReader& batch) { WriteBatch(batch); }) {}

ManifestWriter::~ManifestWriter() = default;

void ManifestWriter::WriteBatch(BatchReader& batch) {
  for (;;) {
    switch (batch.Next()) {
      case BatchReader::Item::Entry:
        WriteEntry(batch.Entry());
        break;
      case BatchReader::Item::Mark:
        CloseGame();
        break;
      case BatchReader::Item::End:
        return;
    }
  }
}

void ManifestWriter::WriteGatheredRows() {
  rows_.Drain();
}

bool ManifestWriter::Open() {
  if (!file_.Open())
    return false;
  file_.KeepTargetOnEarlyEnd(!file_.Special() && HoldsMoreThanAnEarlyEnd(file_.Target()));
  const std::string placed = EarlyEndNote();
  const std::string unplaced = "incomplete manifest not written: a write to it did not finish" +
                               std::string(file_.Special() ? "" : "; " + file_.Target() +
                                                                       " is kept as it was");
  if (format_ == ManifestFormat::Csv) {
    file_.Arm({ManifestCsvEnd(false), ManifestCsvEnd(false), {}, {}}, placed, unplaced);
    file_.Write(ManifestCsvHeader(), kEndingOutsideGame);
  } else {
    file_.Arm(
        {ManifestDatEnd(false), std::string(kManifestDatGameEnd) + ManifestDatEnd(false), {}, {}},
        placed, unplaced);
    file_.Write(ManifestDatHead(created_), kEndingOutsideGame);
  }
  if (file_.Failed())
    return false;
  SetBeforeSignalFinish(&RestRecordPipelinesFromSignal);
  rows_.Start();
  return true;
}

std::string ManifestWriter::EarlyEndNote() const {
  std::string note = "incomplete manifest written to " + file_.EarlyPath();
  if (file_.EarlyPath() != file_.Target())
    note += "; " + file_.Target() + " is kept as it was";
  return note;
}

void ManifestWriter::Write(std::string_view record) {
  file_.Write(record, game_open_ ? kEndingInsideGame : kEndingOutsideGame);
}

void ManifestWriter::CloseGame() {
  if (!game_open_)
    return;
  game_open_ = false;
  Write(kManifestDatGameEnd);
}

void ManifestWriter::DiskBegun(const DiskRecord& disk) {
  if (ended_)
    return;
  WriteGatheredRows();
  entry_prefix_ = ManifestCsvEntryPrefix(disk);
  directory_prefix_.clear();
  prefixed_directory_.clear();
  record_.clear();
  if (format_ == ManifestFormat::Csv) {
    AppendManifestCsvDisk(record_, disk);
    Write(record_);
    return;
  }
  CloseGame();
  copied_paths_.Clear();
  const std::string base = DatGameName(disk);
  std::string game_name = base;
  for (int n = 2; !game_names_.insert(game_name).second; ++n)
    game_name = base + " (" + std::to_string(n) + ")";
  AppendManifestDatGame(record_, game_name, disk);
  game_open_ = true;
  Write(record_);
}

void ManifestWriter::AppendCsvEntry(const EntryRecord& entry) {
  // The entries of a directory come together: their rows begin alike.
  if (directory_prefix_.empty() || entry.directory != prefixed_directory_) {
    prefixed_directory_ = entry.directory;
    directory_prefix_.clear();
    AppendManifestCsvDirectoryPrefix(directory_prefix_, entry_prefix_, entry.directory);
  }
  AppendManifestCsvEntryAfter(record_, directory_prefix_, entry);
}

void ManifestWriter::AppendDatRom(const EntryRecord& entry) {
  rom_name_.clear();
  // Every entry: a directory's path is kept for what it holds.
  copied_paths_.AppendPathOf(rom_name_, entry);
  AppendManifestDatRom(record_, entry, rom_name_);
}

void ManifestWriter::WriteEntry(const EntryRecord& entry) {
  record_.clear();
  if (format_ == ManifestFormat::Csv)
    AppendCsvEntry(entry);
  else if (game_open_)
    AppendDatRom(entry);
  if (!record_.empty())
    Write(record_);
}

void ManifestWriter::NamesListed(const DirectoryNames& names) {
  if (ended_)
    return;
  rows_.AddNames(names);
}

void ManifestWriter::EntryRecorded(const EntryRecord& entry) {
  if (ended_)
    return;
  rows_.AddEntry(entry);
}

void ManifestWriter::WriteMemberRow(const MemberRecord* member, const ArchiveRecord* listing) {
  if (ended_)
    return;
  // The archive's own row first: the row thread is done with what was
  // gathered, so its last rom name is the archive's, and it rests while
  // the members' rows are written here.
  WriteGatheredRows();
  record_.clear();
  if (format_ == ManifestFormat::Csv) {
    if (member != nullptr)
      AppendManifestCsvMember(record_, entry_prefix_, *member);
    else
      AppendManifestCsvListingEnd(record_, entry_prefix_, *listing);
  } else if (game_open_ && member != nullptr) {
    if (!archive_rom_known_) {
      archive_rom_ = rom_name_;
      archive_rom_known_ = true;
    }
    member_rom_name_.clear();
    AppendMemberRomName(member_rom_name_, archive_rom_, *member);
    AppendManifestDatMemberRom(record_, *member, member_rom_name_);
  }
  if (!record_.empty())
    Write(record_);
}

void ManifestWriter::MemberRecorded(const EntryRecord& /*archive*/, const MemberRecord& member) {
  WriteMemberRow(&member, nullptr);
}

void ManifestWriter::ArchiveEnded(const EntryRecord& /*archive*/, const ArchiveRecord& listing) {
  if (!listing.reason.empty())
    WriteMemberRow(nullptr, &listing);
  archive_rom_known_ = false;
}

void ManifestWriter::DiskEnded(const DiskRecord& /*disk*/) {
  if (ended_)
    return;
  // The last rows are made while the program finishes the disk: the next
  // key read, disk or end waits for them; a DAT's game closes after them.
  if (format_ == ManifestFormat::Dat)
    rows_.AddMark(kGameEndMark);
  rows_.HandOver();
}

void ManifestWriter::RunEnded(bool complete) {
  if (ended_)
    return;
  // Rows the row thread could not make leave the manifest incomplete; the
  // program learns of it from OutOfMemory.
  rows_.Finish();
  if (rows_.OutOfMemory())
    complete = false;
  // A signal meanwhile waits: the file is put in place whole, or not at
  // all. A special file is not held for: it has nothing to put in place,
  // and its reader may not read.
  std::optional<EndingSignalsHeld> held;
  if (!file_.Special())
    held.emplace();
  ended_ = true;
  complete_ = complete;
  // The last record is the writer's own: no signal adds another after it.
  file_.Disarm();
  std::string last;
  if (format_ == ManifestFormat::Dat && game_open_)
    last = kManifestDatGameEnd;
  game_open_ = false;
  last += format_ == ManifestFormat::Csv ? ManifestCsvEnd(complete) : ManifestDatEnd(complete);
  file_.Write(last);
  file_.Commit(/*early=*/!complete);
}

bool HoldsMoreThanAnEarlyEnd(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat info {};
  char tail[256];
  ssize_t got = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const off_t from = std::max<off_t>(0, info.st_size - static_cast<off_t>(sizeof tail));
    got = ::pread(fd, tail, sizeof tail, from);
  }
  ::close(fd);
  if (got <= 0)
    return false;
  const std::string_view text(tail, static_cast<std::size_t>(got));
  const std::string csv_end = ManifestCsvEnd(false);
  const std::string dat_end = ManifestDatEnd(false);
  const auto ends_with = [&](std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
  };
  // The DAT's incomplete end is longer than the tail: its last lines do.
  const std::string_view dat_tail = std::string_view(dat_end).substr(dat_end.rfind("\t<!--"));
  return !ends_with(csv_end) && !ends_with(dat_tail);
}

}  // namespace platform
