/*
 * The catalogue's writer: entries packed on the walk, written into the
 * disk's transaction on the writer's thread.
 */
#include "platform/catalogue/catalogue_writer.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/catalogue/catalogue_names.h"
#include "platform/catalogue/catalogue_schema.h"
#include "platform/catalogue/sqlite_api.h"
#include "platform/text/cp437.h"
#include "platform/text/host_messages.h"
#include "platform/text/utf8_text.h"
#include "platform/text/date_text.h"

namespace platform {

namespace {

std::string DiskNameUtf8(std::string_view name) {
  return IsUtf8(name) ? std::string(name) : Cp437ToUtf8(name);
}

// The partition of an image that a volume's format names ("hard disk, partition 2"); 0 when none.
int PartitionOf(const std::string& format) {
  constexpr std::string_view kMark = "partition ";
  const std::size_t at = format.find(kMark);
  if (at == std::string::npos)
    return 0;
  int number = 0;
  for (std::size_t i = at + kMark.size(); i < format.size() && format[i] >= '0' && format[i] <= '9';
       ++i)
    number = number * 10 + (format[i] - '0');
  return number;
}

void BindOptionalText(Statement& statement, int index, std::string_view text) {
  if (text.empty())
    statement.BindNull(index);
  else
    statement.BindText(index, text);
}

void BindOptionalInt(Statement& statement, int index, std::int64_t value) {
  if (value == 0)
    statement.BindNull(index);
  else
    statement.BindInt(index, value);
}

// Counts the pages in the log after each commit (and so takes the place of
// SQLite's own checkpoint after a commit).
int CountLogPages(void* pages, sqlite3*, const char*, int log_pages) {
  *static_cast<int*>(pages) = log_pages;
  return SQLITE_OK;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The parameters of a row of an entries insert (?1 is the disk, shared):
// every column, or those of an entry with no cluster, reason or parent.
constexpr int kEntryParameters = 12;
constexpr int kLeanEntryParameters = 9;

// A member's path inside (bytes as stored) as UTF-8: as it is where it is
// UTF-8, else taken as code page 437.
void AppendMemberText(std::string& out, std::string_view text) {
  if (IsUtf8(text))
    out += text;
  else
    AppendCp437AsUtf8(out, text);
}

// An archive's path (MemberRecord::archive) as UTF-8: its DOS path from
// code page 437, the paths inside as members' are.
std::string ArchivePathUtf8(std::string_view archive) {
  const std::size_t inside = std::min(archive.find('>'), archive.size());
  std::string text;
  AppendCp437AsUtf8(text, archive.substr(0, inside));
  AppendMemberText(text, archive.substr(inside));
  return text;
}

std::string EntriesInsertSql(std::size_t rows, bool lean) {
  std::string sql = lean ? "INSERT INTO entries(id, disk_id, directory_id, name, long_name, size, "
                           "date, attributes, state, page) VALUES"
                         : "INSERT INTO entries(id, disk_id, directory_id, name, long_name, size, "
                           "date, attributes, state, page, first_cluster, reason, parent_id) VALUES";
  const int parameters = lean ? kLeanEntryParameters : kEntryParameters;
  for (std::size_t row = 0; row < rows; ++row) {
    sql += row == 0 ? "(" : ",(";
    const int base = 2 + static_cast<int>(row) * parameters;
    for (int k = 0; k < parameters; ++k) {
      sql.append("?").append(std::to_string(base + k));
      if (k == 0)
        sql += ",?1";
      sql += k + 1 < parameters ? "," : ")";
    }
  }
  return sql;
}

}  // namespace

CatalogueBox BoxOfImages(const std::vector<std::string>& image_paths) {
  CatalogueBox box;
  if (image_paths.empty())
    return box;
  std::filesystem::path common = std::filesystem::path(image_paths.front()).parent_path();
  for (const std::string& path : image_paths) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    while (!common.empty() && std::mismatch(common.begin(), common.end(), folder.begin(),
                                            folder.end()).first != common.end())
      common = common.parent_path() == common ? std::filesystem::path() : common.parent_path();
    box.given += path;
    box.given += '\n';
  }
  box.folder = common.empty() ? "/" : common.lexically_normal().string();
  if (box.folder.size() > 1 && box.folder.back() == '/')
    box.folder.pop_back();
  box.name = std::filesystem::path(box.folder).filename().string();
  if (box.name.empty())
    box.name = box.folder;
  return box;
}

CatalogueWriter::CatalogueWriter(std::string path, Database db, CatalogueBox box,
                                 std::time_t catalogued, HostDirectoryOf host_directory_of)
    : path_(std::move(path)),
      db_(std::move(db)),
      box_(std::move(box)),
      catalogued_(IsoDateTime(LocalDateTimeParts(catalogued))),
      host_directory_of_(std::move(host_directory_of)),
      owner_(getpid()),
      rows_("vorn-catalogue", [this](BatchReader& batch) { WriteBatch(batch); }) {
  // Committed disks are copied from the log into the file before a disk once
  // the log has grown, and at the close, never while the walk waits for a
  // commit.
  if (db_.IsOpen()) {
    Sqlite().sqlite3_wal_hook(db_.Handle(), &CountLogPages, &log_pages_);
  }
}

void CatalogueWriter::CopyLogIntoFile() {
  if (db_.IsOpen() && db_.Exec("PRAGMA wal_checkpoint(PASSIVE)") == SQLITE_OK)
    log_pages_ = 0;
}

CatalogueWriter::~CatalogueWriter() {
  if (!ended_)
    RunEnded(false);
}

void CatalogueWriter::Start() {
  rows_.Start();
  // The disks of earlier runs, left in the log, are copied into the file
  // while the first batch is gathered.
  AddStep(Step::CopyLog);
  rows_.HandOver();
}

void CatalogueWriter::AddStep(Step step) {
  rows_.AddMark(static_cast<std::uint32_t>(step));
}

void CatalogueWriter::AddDiskStep(Step step, DiskStep disk_step) {
  {
    std::lock_guard<std::mutex> lock(steps_mutex_);
    disk_steps_.push_back(std::move(disk_step));
  }
  AddStep(step);
}

CatalogueWriter::DiskStep CatalogueWriter::TakeDiskStep() {
  std::lock_guard<std::mutex> lock(steps_mutex_);
  DiskStep step = std::move(disk_steps_.front());
  disk_steps_.pop_front();
  return step;
}

void CatalogueWriter::AddArchiveStep(Step step) {
  AddStep(step);
  if (++archive_steps_added_ >= kArchiveStepsPerHandOver) {
    archive_steps_added_ = 0;
    rows_.HandOver();
  }
}

CatalogueWriter::MemberStep CatalogueWriter::TakeMemberStep() {
  std::lock_guard<std::mutex> lock(steps_mutex_);
  MemberStep step = std::move(member_steps_.front());
  member_steps_.pop_front();
  return step;
}

ArchiveRecord CatalogueWriter::TakeArchiveStep() {
  std::lock_guard<std::mutex> lock(steps_mutex_);
  ArchiveRecord step = std::move(archive_steps_.front());
  archive_steps_.pop_front();
  return step;
}

void CatalogueWriter::WriteBatch(BatchReader& batch) {
  for (;;) {
    switch (batch.Next()) {
      case BatchReader::Item::Entry:
        InsertEntry(batch.Entry());
        break;
      case BatchReader::Item::Mark:
        Do(static_cast<Step>(batch.Mark()));
        break;
      case BatchReader::Item::End:
        return;
    }
  }
}

void CatalogueWriter::Do(Step step) {
  switch (step) {
    case Step::CopyLog:
      CopyLogIntoFile();
      break;
    case Step::BeginDisk: {
      const DiskStep begun = TakeDiskStep();
      BeginDiskRecord(begun.disk, begun.place, begun.host_directory);
      break;
    }
    case Step::EndDisk:
      EndDiskRecord(TakeDiskStep().disk);
      break;
    case Step::Commit:
      CommitDisk();
      break;
    case Step::Rollback:
      RollbackDisk("the run ended before it was done");
      break;
    case Step::Member:
      InsertMember(TakeMemberStep());
      break;
    case Step::ArchiveEnd:
      EndArchive(TakeArchiveStep());
      break;
  }
}

void CatalogueWriter::CloseDatabase() {
  // The last connection's close copies the log into the file, so the file
  // alone holds every disk once the run has ended.
  insert_entry_ = Statement();
  insert_entries_ = Statement();
  insert_lean_entries_ = Statement();
  insert_sums_ = Statement();
  insert_directory_ = Statement();
  insert_member_ = Statement();
  insert_archive_ = Statement();
  db_.Close();
}

void CatalogueWriter::LetGoOfDatabase() {
  new Database(std::move(db_));
  new Statement(std::move(insert_entry_));
  new Statement(std::move(insert_entries_));
  new Statement(std::move(insert_lean_entries_));
  new Statement(std::move(insert_sums_));
  new Statement(std::move(insert_directory_));
  new Statement(std::move(insert_member_));
  new Statement(std::move(insert_archive_));
}

void CatalogueWriter::DiskBegun(const DiskRecord& disk) {
  if (ended_)
    return;
  if (disk_unsettled_)
    SettleEndedDisk();
  std::string host_directory;
  std::string place;
  if (!disk.identity.image_file.empty()) {
    place = "image " + disk.identity.image_file + "@" +
            std::to_string(PartitionOf(disk.identity.format));
  } else {
    host_directory = host_directory_of_ ? host_directory_of_(disk.letter) : std::string();
    if (!host_directory.empty())
      place = "directory " + host_directory;
  }
  disk_begun_ = true;
  AddDiskStep(Step::BeginDisk, {disk, std::move(place), std::move(host_directory)});
  // The thread begins the disk's transaction (and deletes its earlier
  // record) while the walk reads the disk.
  rows_.HandOver();
}

void CatalogueWriter::EntryRecorded(const EntryRecord& entry) {
  if (ended_ || !disk_begun_)
    return;
  rows_.AddEntry(entry);
}

void CatalogueWriter::MemberRecorded(const EntryRecord& archive, const MemberRecord& member) {
  if (ended_ || !disk_begun_)
    return;
  {
    std::lock_guard<std::mutex> lock(steps_mutex_);
    member_steps_.push_back({member, archive.page});
  }
  AddArchiveStep(Step::Member);
}

void CatalogueWriter::ArchiveEnded(const EntryRecord& /*archive*/, const ArchiveRecord& listing) {
  if (ended_ || !disk_begun_)
    return;
  {
    std::lock_guard<std::mutex> lock(steps_mutex_);
    archive_steps_.push_back(listing);
  }
  AddArchiveStep(Step::ArchiveEnd);
}

void CatalogueWriter::DiskEnded(const DiskRecord& disk) {
  if (ended_ || !disk_begun_)
    return;
  disk_begun_ = false;
  disk_unsettled_ = true;
  AddDiskStep(Step::EndDisk, {disk, {}, {}});
  rows_.HandOver();
}

void CatalogueWriter::SettleEndedDisk() {
  if (!disk_unsettled_ || ended_)
    return;
  disk_unsettled_ = false;
  AddStep(Step::Commit);
  rows_.Drain();
}

void CatalogueWriter::RunEnded(bool complete) {
  if (ended_)
    return;
  ended_ = true;
  if (getpid() != owner_) {
    // A forked child has neither the thread nor a right to the file.
    LetGoOfDatabase();
    return;
  }
  if (disk_begun_) {
    // A disk the keeper did not end: its rows are not the whole disk.
    disk_begun_ = false;
    disk_unsettled_ = true;
    complete = false;
  }
  if (disk_unsettled_) {
    disk_unsettled_ = false;
    AddStep(complete ? Step::Commit : Step::Rollback);
  }
  rows_.Finish();
  CloseDatabase();
}

// The thread's side.

bool CatalogueWriter::Check(int code, int expected) {
  if (code == expected)
    return true;
  FailDisk();
  return false;
}

void CatalogueWriter::FailDisk() {
  if (disk_failed_)
    return;
  disk_failed_ = true;
  const std::string reason =
      CatalogueFailureText(path_, db_.ErrorCode(), db_.Error());
  failures_.push_back(reason + "; " + disk_text_ + " was not recorded");
  if (in_transaction_)
    db_.Exec("ROLLBACK");
  in_transaction_ = false;
}

void CatalogueWriter::PrepareStatements() {
  if (!insert_entry_.Prepared())
    insert_entry_ = Statement(db_.Handle(), EntriesInsertSql(1, /*lean=*/false));
  if (!insert_entries_.Prepared())
    insert_entries_ = Statement(db_.Handle(), EntriesInsertSql(kRowsPerInsert, /*lean=*/false));
  if (!insert_lean_entries_.Prepared())
    insert_lean_entries_ = Statement(db_.Handle(), EntriesInsertSql(kRowsPerInsert, /*lean=*/true));
  if (!insert_sums_.Prepared())
    insert_sums_ = Statement(
        db_.Handle(), "INSERT INTO entry_sums(id, crc32, md5, sha1) VALUES(?1, ?2, ?3, ?4)");
  if (!insert_directory_.Prepared())
    insert_directory_ =
        Statement(db_.Handle(), "INSERT INTO directories(id, disk_id, path) VALUES(?1, ?2, ?3)");
  if (!insert_member_.Prepared())
    insert_member_ =
        Statement(db_.Handle(), "INSERT INTO members(id, method, stored_crc) VALUES(?1, ?2, ?3)");
  if (!insert_archive_.Prepared())
    insert_archive_ = Statement(db_.Handle(),
                                "INSERT OR REPLACE INTO archives(id, format, members, "
                                "listing_ended) VALUES(?1, ?2, ?3, ?4)");
}

void CatalogueWriter::BeginDiskRecord(const DiskRecord& disk, const std::string& place,
                                      const std::string& host_directory) {
  disk_failed_ = false;
  disk_kept_ = false;
  place_ = place;
  host_directory_ = host_directory;
  disk_text_ = "disk " + DiskNameUtf8(disk.name);
  if (!disk.identity.image_file.empty())
    disk_text_ += " (" + disk.identity.image_file + ")";
  names_.clear();
  directory_known_ = false;
  last_entry_id_ = 0;
  member_rows_.clear();
  archive_directories_.clear();
  if (place_.empty()) {
    // Nothing tells this disk from another (no disk in the drive): nothing to record.
    disk_failed_ = true;
    return;
  }
  if (!db_.IsOpen()) {
    disk_failed_ = true;
    return;
  }
  if (log_pages_ >= kLogPagesToCopy)
    CopyLogIntoFile();
  if (!Check(db_.Exec("BEGIN IMMEDIATE"), SQLITE_OK))
    return;
  in_transaction_ = true;
  int code = SQLITE_OK;
  disk_id_ = db_.QueryInt("SELECT max(id) FROM disks", 0, code) + 1;
  if (code == SQLITE_OK)
    first_entry_ = db_.QueryInt("SELECT max(id) FROM entries", 0, code) + 1;
  if (code == SQLITE_OK)
    first_directory_ = db_.QueryInt("SELECT max(id) FROM directories", 0, code) + 1;
  if (!Check(code, SQLITE_OK))
    return;
  next_entry_ = first_entry_;
  next_directory_ = first_directory_ - 1;  // the first entry's directory comes first
  PrepareStatements();
  if (!insert_entry_.Prepared() || !insert_entries_.Prepared() ||
      !insert_lean_entries_.Prepared() || !insert_sums_.Prepared() ||
      !insert_directory_.Prepared() || !insert_member_.Prepared() ||
      !insert_archive_.Prepared()) {
    FailDisk();
    return;
  }
  pending_count_ = 0;
  insert_entry_.BindInt(1, disk_id_);
  insert_entries_.BindInt(1, disk_id_);
  insert_lean_entries_.BindInt(1, disk_id_);
  ReplaceEarlierRecord(disk);
}

void CatalogueWriter::InsertEntry(const EntryRecord& entry) {
  if (disk_failed_ || disk_kept_ || !in_transaction_)
    return;
  if (!directory_known_ || entry.directory != directory_) {
    directory_ = entry.directory;
    directory_known_ = true;
    directory_utf8_.clear();
    AppendCp437AsUtf8(directory_utf8_, directory_);
    directory_id_ = InsertDirectory(directory_utf8_);
    if (directory_id_ == 0)
      return;
  }
  PendingRow& row = pending_[pending_count_];
  row.id = next_entry_++;
  last_entry_id_ = row.id;
  member_rows_.clear();
  archive_directories_.clear();
  if (entry.sums) {
    insert_sums_.BindInt(1, row.id);
    insert_sums_.BindInt(2, entry.sums->crc32);
    insert_sums_.BindStaticBlob(3, entry.sums->md5);
    insert_sums_.BindStaticBlob(4, entry.sums->sha1);
    const int code = insert_sums_.Step();
    insert_sums_.Reset();
    if (!Check(code, SQLITE_DONE))
      return;
  }
  row.name.clear();
  AppendCp437AsUtf8(row.name, entry.entry.Name.View());
  row.long_name = entry.details.long_name;
  row.reason = entry.reason;
  row.date = CatalogueDateNumber(DosDateTimeParts(entry.entry.Time));
  row.directory_id = directory_id_;
  row.parent_id = 0;
  row.size = entry.entry.Size;
  row.page = entry.page;
  row.attributes = entry.entry.Attr;
  row.state = static_cast<std::uint8_t>(entry.state);
  row.has_first_cluster = entry.details.first_cluster.has_value();
  row.first_cluster = entry.details.first_cluster.value_or(0);
  AppendEntryNames(names_, row.name, row.long_name);
  if (++pending_count_ == kRowsPerInsert)
    InsertPendingRows(/*all=*/false);
}

std::int64_t CatalogueWriter::InsertDirectory(const std::string& path) {
  ++next_directory_;
  insert_directory_.BindInt(1, next_directory_);
  insert_directory_.BindInt(2, disk_id_);
  insert_directory_.BindStaticText(3, path);
  const int code = insert_directory_.Step();
  insert_directory_.Reset();
  return Check(code, SQLITE_DONE) ? next_directory_ : 0;
}

std::int64_t CatalogueWriter::ArchiveDirectory(const std::string& path) {
  for (const auto& [known, id] : archive_directories_) {
    if (known == path)
      return id;
  }
  const std::int64_t id = InsertDirectory(path);
  if (id != 0)
    archive_directories_.emplace_back(path, id);
  return id;
}

std::int64_t CatalogueWriter::ArchiveRowAt(std::uint32_t depth) const {
  if (depth <= 1 || member_rows_.size() < depth - 1)
    return last_entry_id_;
  return member_rows_[depth - 2];
}

void CatalogueWriter::InsertMember(const MemberStep& step) {
  if (disk_failed_ || disk_kept_ || !in_transaction_ || last_entry_id_ == 0)
    return;
  const MemberRecord& member = step.member;
  const std::int64_t directory_id = ArchiveDirectory(ArchivePathUtf8(member.archive));
  if (directory_id == 0)
    return;
  PendingRow& row = pending_[pending_count_];
  row.id = next_entry_++;
  row.parent_id = ArchiveRowAt(member.depth);
  member_rows_.resize(std::max<std::size_t>(member.depth, 1));
  member_rows_.back() = row.id;
  if (member.sums) {
    insert_sums_.BindInt(1, row.id);
    insert_sums_.BindInt(2, member.sums->crc32);
    insert_sums_.BindStaticBlob(3, member.sums->md5);
    insert_sums_.BindStaticBlob(4, member.sums->sha1);
    const int code = insert_sums_.Step();
    insert_sums_.Reset();
    if (!Check(code, SQLITE_DONE))
      return;
  }
  if (!member.method.empty() || !member.stored_crc.empty()) {
    member_text_ = Utf8OrReplacement(member.method);
    insert_member_.BindInt(1, row.id);
    BindOptionalText(insert_member_, 2, member_text_);
    BindOptionalText(insert_member_, 3, member.stored_crc);
    const int code = insert_member_.Step();
    insert_member_.Reset();
    if (!Check(code, SQLITE_DONE))
      return;
  }
  row.name.clear();
  AppendMemberText(row.name, member.name);
  row.long_name.clear();
  row.reason = Utf8OrReplacement(member.reason);
  row.date = member.dos_date_time == 0 ? 0 : CatalogueDateNumber(DosDateTimeParts(member.dos_date_time));
  row.directory_id = directory_id;
  row.size = member.bytes;
  row.page = step.page;
  row.attributes = member.directory ? kAttrDirectory : 0;
  row.state = static_cast<std::uint8_t>(member.state);
  row.has_first_cluster = false;
  row.first_cluster = 0;
  // Found by its path inside and by its own name, the last step of it.
  AppendEntryNames(names_, row.name, MemberOwnName(row.name));
  if (++pending_count_ == kRowsPerInsert)
    InsertPendingRows(/*all=*/false);
}

void CatalogueWriter::EndArchive(const ArchiveRecord& listing) {
  if (disk_failed_ || disk_kept_ || !in_transaction_ || last_entry_id_ == 0)
    return;
  member_text_ = Utf8OrReplacement(listing.reason);
  insert_archive_.BindInt(1, ArchiveRowAt(listing.depth));
  insert_archive_.BindText(2, Utf8OrReplacement(listing.format));
  insert_archive_.BindInt(3, listing.members);
  BindOptionalText(insert_archive_, 4, member_text_);
  const int code = insert_archive_.Step();
  insert_archive_.Reset();
  Check(code, SQLITE_DONE);
}

void CatalogueWriter::BindRow(Statement& insert, int row, const PendingRow& values, bool lean) {
  const int base = 2 + row * (lean ? kLeanEntryParameters : kEntryParameters);
  insert.BindInt(base, values.id);
  insert.BindInt(base + 1, values.directory_id);
  insert.BindStaticText(base + 2, values.name);
  if (values.long_name.empty())
    insert.BindNull(base + 3);
  else
    insert.BindStaticText(base + 3, values.long_name);
  insert.BindInt(base + 4, static_cast<std::int64_t>(values.size));
  insert.BindInt(base + 5, values.date);
  insert.BindInt(base + 6, values.attributes);
  insert.BindInt(base + 7, values.state);
  BindOptionalInt(insert, base + 8, values.page);
  if (lean)
    return;
  if (values.has_first_cluster)
    insert.BindInt(base + 9, values.first_cluster);
  else
    insert.BindNull(base + 9);
  if (values.reason.empty())
    insert.BindNull(base + 10);
  else
    insert.BindStaticText(base + 10, values.reason);
  BindOptionalInt(insert, base + 11, values.parent_id);
}

bool CatalogueWriter::InsertPendingRows(bool all) {
  std::size_t done = 0;
  if (pending_count_ == kRowsPerInsert) {
    bool lean = true;
    for (const PendingRow& row : pending_)
      lean = lean && !row.has_first_cluster && row.reason.empty() && row.parent_id == 0;
    Statement& insert = lean ? insert_lean_entries_ : insert_entries_;
    for (std::size_t row = 0; row < kRowsPerInsert; ++row)
      BindRow(insert, static_cast<int>(row), pending_[row], lean);
    const int code = insert.Step();
    insert.Reset();
    if (!Check(code, SQLITE_DONE))
      return false;
    done = kRowsPerInsert;
  } else if (all) {
    for (; done < pending_count_; ++done) {
      BindRow(insert_entry_, 0, pending_[done], /*lean=*/false);
      const int code = insert_entry_.Step();
      insert_entry_.Reset();
      if (!Check(code, SQLITE_DONE))
        return false;
    }
  }
  if (done == pending_count_)
    pending_count_ = 0;
  return true;
}

// Deletes the disk's earlier record, in its transaction: the same place, or
// the same bytes at a path that is gone (moved). A disk that could not be
// catalogued leaves a good earlier record as it was, and writes nothing.
void CatalogueWriter::ReplaceEarlierRecord(const DiskRecord& disk) {
  const int partition = PartitionOf(disk.identity.format);
  std::int64_t old_id = 0;
  std::string old_problem;
  moved_from_.clear();
  {
    Statement same(db_.Handle(), "SELECT id, problem FROM disks WHERE place = ?1");
    same.BindText(1, place_);
    const int code = same.Step();
    if (code == SQLITE_ROW) {
      old_id = same.Int(0);
      old_problem = std::string(same.Text(1));
    } else if (!Check(code, SQLITE_DONE)) {
      return;
    }
  }
  if (old_id == 0 && !disk.image_sha256.empty() && disk.problem.empty()) {
    Statement moved(db_.Handle(),
                    "SELECT id, image_file FROM disks WHERE image_sha256 = ?1 AND partition = ?2 "
                    "AND place != ?3 AND problem IS NULL ORDER BY id");
    moved.BindText(1, disk.image_sha256);
    moved.BindInt(2, partition);
    moved.BindText(3, place_);
    int code = SQLITE_ROW;
    while ((code = moved.Step()) == SQLITE_ROW) {
      const std::string file(moved.Text(1));
      if (!FileExists(file)) {
        old_id = moved.Int(0);
        moved_from_ = file;
        break;
      }
    }
    if (code != SQLITE_ROW && !Check(code, SQLITE_DONE))
      return;
  }
  if (old_id != 0 && !disk.problem.empty() && old_problem.empty()) {
    disk_kept_ = true;
    notes_.push_back("catalogue " + path_ + ": " + disk_text_ +
                     " could not be catalogued (" + disk.problem +
                     "); its earlier record is kept");
    db_.Exec("ROLLBACK");
    in_transaction_ = false;
    return;
  }
  if (old_id != 0) {
    Statement ranges(db_.Handle(),
                     "SELECT first_entry, entries, first_directory, directories FROM disk_names "
                     "WHERE disk_id = ?1");
    ranges.BindInt(1, old_id);
    const int code = ranges.Step();
    if (code == SQLITE_ROW) {
      const std::int64_t first_entry = ranges.Int(0);
      const std::int64_t entries = ranges.Int(1);
      const std::int64_t first_directory = ranges.Int(2);
      const std::int64_t directories = ranges.Int(3);
      Statement drop_entries(db_.Handle(), "DELETE FROM entries WHERE id BETWEEN ?1 AND ?2");
      drop_entries.BindInt(1, first_entry);
      drop_entries.BindInt(2, first_entry + entries - 1);
      Statement drop_sums(db_.Handle(), "DELETE FROM entry_sums WHERE id BETWEEN ?1 AND ?2");
      drop_sums.BindInt(1, first_entry);
      drop_sums.BindInt(2, first_entry + entries - 1);
      Statement drop_members(db_.Handle(), "DELETE FROM members WHERE id BETWEEN ?1 AND ?2");
      drop_members.BindInt(1, first_entry);
      drop_members.BindInt(2, first_entry + entries - 1);
      Statement drop_archives(db_.Handle(), "DELETE FROM archives WHERE id BETWEEN ?1 AND ?2");
      drop_archives.BindInt(1, first_entry);
      drop_archives.BindInt(2, first_entry + entries - 1);
      Statement drop_directories(db_.Handle(),
                                 "DELETE FROM directories WHERE id BETWEEN ?1 AND ?2");
      drop_directories.BindInt(1, first_directory);
      drop_directories.BindInt(2, first_directory + directories - 1);
      if (!Check(drop_entries.Step(), SQLITE_DONE) || !Check(drop_sums.Step(), SQLITE_DONE) ||
          !Check(drop_members.Step(), SQLITE_DONE) || !Check(drop_archives.Step(), SQLITE_DONE) ||
          !Check(drop_directories.Step(), SQLITE_DONE))
        return;
    } else if (!Check(code, SQLITE_DONE)) {
      return;
    }
    Statement drop(db_.Handle(),
                   "DELETE FROM disk_names WHERE disk_id = ?1");
    drop.BindInt(1, old_id);
    Statement drop_disk(db_.Handle(), "DELETE FROM disks WHERE id = ?1");
    drop_disk.BindInt(1, old_id);
    if (!Check(drop.Step(), SQLITE_DONE) || !Check(drop_disk.Step(), SQLITE_DONE))
      return;
  }
}

void CatalogueWriter::EndDiskRecord(const DiskRecord& disk) {
  if (disk_failed_ || disk_kept_ || !in_transaction_ || !InsertPendingRows(/*all=*/true))
    return;
  const VolumeIdentity& identity = disk.identity;
  const int partition = PartitionOf(identity.format);
  std::int64_t box_id = 0;
  if (!box_.folder.empty()) {
    Statement box(db_.Handle(),
                  "INSERT INTO boxes(name, folder, given, catalogued) VALUES(?1, ?2, ?3, ?4) "
                  "ON CONFLICT(folder) DO UPDATE SET name = excluded.name, given = excluded.given, "
                  "catalogued = excluded.catalogued RETURNING id");
    box.BindText(1, box_.name);
    box.BindText(2, box_.folder);
    box.BindText(3, box_.given);
    box.BindText(4, catalogued_);
    const int code = box.Step();
    if (code != SQLITE_ROW) {
      Check(code, SQLITE_ROW);
      return;
    }
    box_id = box.Int(0);
    box.Step();
  }
  Statement insert(db_.Handle(),
                   "INSERT INTO disks(id, box_id, place, floppy_name, image_file, partition, "
                   "host_directory, image_sha256, label, boot_label, serial, oem_name, "
                   "file_system, format, total_bytes, free_bytes, image_bytes, files, "
                   "directories, bytes, oldest, newest, first_page, problem, damage, moved_from, "
                   "catalogued) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                   "?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)");
  insert.BindInt(1, disk_id_);
  BindOptionalInt(insert, 2, box_id);
  insert.BindText(3, place_);
  insert.BindText(4, DiskNameUtf8(disk.name));
  BindOptionalText(insert, 5, identity.image_file);
  if (identity.image_file.empty())
    insert.BindNull(6);
  else
    insert.BindInt(6, partition);
  BindOptionalText(insert, 7, host_directory_);
  BindOptionalText(insert, 8, disk.image_sha256);
  BindOptionalText(insert, 9, Cp437ToUtf8(identity.label));
  BindOptionalText(insert, 10, Cp437ToUtf8(identity.boot_label));
  BindOptionalText(insert, 11, identity.serial ? SerialText(*identity.serial) : std::string());
  BindOptionalText(insert, 12, Cp437ToUtf8(identity.oem_name));
  BindOptionalText(insert, 13, identity.file_system);
  BindOptionalText(insert, 14, identity.format);
  insert.BindInt(15, static_cast<std::int64_t>(identity.total_bytes));
  insert.BindInt(16, static_cast<std::int64_t>(identity.free_bytes));
  insert.BindInt(17, static_cast<std::int64_t>(identity.image_bytes));
  insert.BindInt(18, disk.files);
  insert.BindInt(19, disk.directories);
  insert.BindInt(20, static_cast<std::int64_t>(disk.bytes));
  BindOptionalText(insert, 21, disk.oldest != 0 ? IsoDateTime(DosDateTimeParts(disk.oldest)) : std::string());
  BindOptionalText(insert, 22, disk.newest != 0 ? IsoDateTime(DosDateTimeParts(disk.newest)) : std::string());
  BindOptionalInt(insert, 23, disk.first_page);
  BindOptionalText(insert, 24, disk.problem);
  BindOptionalText(insert, 25, disk.damage);
  BindOptionalText(insert, 26, moved_from_);
  insert.BindText(27, catalogued_);
  if (!Check(insert.Step(), SQLITE_DONE))
    return;
  Statement names(db_.Handle(),
                  "INSERT INTO disk_names(disk_id, first_entry, entries, first_directory, "
                  "directories, names) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  names.BindInt(1, disk_id_);
  names.BindInt(2, first_entry_);
  names.BindInt(3, next_entry_ - first_entry_);
  names.BindInt(4, first_directory_);
  names.BindInt(5, next_directory_ - first_directory_ + 1);
  names.BindBlob(6, std::span(reinterpret_cast<const std::uint8_t*>(names_.data()), names_.size()));
  if (!Check(names.Step(), SQLITE_DONE))
    return;
  if (!moved_from_.empty())
    notes_.push_back("catalogue " + path_ + ": " + disk_text_ + " was at " +
                     moved_from_ + " before; recorded as moved");
  names_.clear();
  names_.shrink_to_fit();
}

void CatalogueWriter::CommitDisk() {
  if (disk_failed_ || !in_transaction_)
    return;
  if (!Check(db_.Exec("COMMIT"), SQLITE_OK))
    return;
  in_transaction_ = false;
  ++disks_recorded_;
}

void CatalogueWriter::RollbackDisk(const std::string& why) {
  if (!in_transaction_)
    return;
  db_.Exec("ROLLBACK");
  in_transaction_ = false;
  if (!disk_failed_ && !disk_kept_)
    notes_.push_back("catalogue " + path_ + ": " + disk_text_ +
                     " was not recorded: " + why);
}

}  // namespace platform
