/*
 * The catalogue of a run: a RecordSink that writes every disk and its
 * entries into the catalogue file (catalogue_schema.h), one transaction
 * per disk, on a thread of its own while the walk goes on. The walk packs
 * each entry into a batch and hands full batches over; the thread inserts
 * them with prepared statements inside the disk's transaction, keeps the
 * disk's names for name searches, and at the disk's end replaces the
 * disk's earlier record (the same image file and partition, or the same
 * host directory; or the same image bytes at a path that is gone, recorded
 * as moved).
 *
 * A disk's transaction is committed once the disk is settled: at the next
 * key read (after its totals), the next disk or a complete end. A run that
 * ends early rolls back the disk it was in, and a killed one leaves it
 * uncommitted, so the catalogue is always as it was before that disk. A
 * failure on one disk (a full disk, a damaged file) rolls back that disk
 * alone and is reported at the end; the rest of the run goes on.
 *
 * The walk's records go through a row pipeline (record_pipeline.h): entries
 * as they are, and a mark for each step of a disk (its begin and end, its
 * commit or rollback) and for each archive member and archive's end, in
 * order; the pipeline's thread does the writing. An archive's members are
 * rows of entries after the archive's own, each under the row of the
 * archive it is in (the archive's entry, or the member that holds an
 * archive inside), with the archive's path as its directory.
 *
 * Commits go to the write-ahead log. The thread copies the log into the
 * file when it starts (what a killed run left), before a disk when the log
 * has grown large, and the close copies it, so that once the run has ended
 * the file alone holds every disk.
 */
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/catalogue/sqlite_handles.h"
#include "platform/pipeline/record_pipeline.h"
#include "platform/record/run_record.h"

namespace platform {

// The box a run's disks came in: the folder holding its images and the
// images given; folder empty for a run outside a box.
struct CatalogueBox {
  std::string name;    // the folder's own name
  std::string folder;  // absolute
  std::string given;   // the image files given, one a line
};

// The box of the images given (absolute paths): the folder that holds them all.
CatalogueBox BoxOfImages(const std::vector<std::string>& image_paths);

// The host directory behind a drive letter; empty for an image or no disk.
using HostDirectoryOf = std::function<std::string(char letter)>;

class CatalogueWriter : public RecordSink {
 public:
  // Writes into db (opened by OpenCatalogueForWriting for path); catalogued stamps its rows.
  CatalogueWriter(std::string path, Database db, CatalogueBox box, std::time_t catalogued,
                  HostDirectoryOf host_directory_of);
  ~CatalogueWriter() override;
  CatalogueWriter(const CatalogueWriter&) = delete;
  CatalogueWriter& operator=(const CatalogueWriter&) = delete;

  // Starts the thread (without one, each disk is written as it comes).
  void Start();

  bool WantsPages() const override { return true; }
  void DiskBegun(const DiskRecord& disk) override;
  void EntryRecorded(const EntryRecord& entry) override;
  void MemberRecorded(const EntryRecord& archive, const MemberRecord& member) override;
  void ArchiveEnded(const EntryRecord& archive, const ArchiveRecord& listing) override;
  void DiskEnded(const DiskRecord& disk) override;
  // Settles or rolls back the last disk, stops the thread and closes the
  // file; in a forked child, lets go of both without touching them.
  void RunEnded(bool complete) override;

  // Commits the disk that has ended, waiting until it is written; the host
  // calls it before each key read, so a disk is settled once its totals
  // are shown.
  void SettleEndedDisk();

  bool Ended() const { return ended_; }
  const std::string& Path() const { return path_; }
  // Disks recorded, and a line for each disk that could not be.
  std::uint32_t DisksRecorded() const { return disks_recorded_; }
  const std::vector<std::string>& Failures() const { return failures_; }
  // Lines for disks left as they were (an earlier record kept).
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  // What a mark of the row pipeline stands for.
  enum class Step : std::uint32_t {
    CopyLog,
    BeginDisk,
    EndDisk,
    Commit,
    Rollback,
    Member,
    ArchiveEnd
  };
  // What the thread needs of a disk's begin or end.
  struct DiskStep {
    DiskRecord disk;
    std::string place;  // BeginDisk: what makes it one disk
    std::string host_directory;
  };

  void AddStep(Step step);
  // Adds a disk's begin or end, its record kept for the thread until it takes it.
  void AddDiskStep(Step step, DiskStep disk_step);
  // The thread's: the oldest disk step kept.
  DiskStep TakeDiskStep();
  // What the thread needs of an archive's member.
  struct MemberStep {
    MemberRecord member;
    std::uint32_t page = 0;  // its archive's
  };
  // Adds a member's or an archive end's step, handing the batch over now
  // and then, so the records kept for the thread stay few.
  void AddArchiveStep(Step step);
  MemberStep TakeMemberStep();
  ArchiveRecord TakeArchiveStep();
  // The pipeline's batch writer, on its thread.
  void WriteBatch(BatchReader& batch);
  void Do(Step step);
  void CloseDatabase();
  // The database and statements let go of, never closed (a forked child's).
  void LetGoOfDatabase();

  // The thread's steps, on db_.
  void BeginDiskRecord(const DiskRecord& disk, const std::string& place,
                       const std::string& host_directory);
  void ReplaceEarlierRecord(const DiskRecord& disk);
  void InsertEntry(const EntryRecord& entry);
  void InsertMember(const MemberStep& step);
  void EndArchive(const ArchiveRecord& listing);
  // The row of the archive whose members are at depth (1: a file of the disk).
  std::int64_t ArchiveRowAt(std::uint32_t depth) const;
  // The directory row of an archive's path (UTF-8), inserted when first met
  // since the last entry; 0 when it failed.
  std::int64_t ArchiveDirectory(const std::string& path);
  // Inserts a directory row; its id, 0 when it failed.
  std::int64_t InsertDirectory(const std::string& path);
  // Inserts the rows waiting, kRowsPerInsert at a time where it can.
  bool InsertPendingRows(bool all);
  void EndDiskRecord(const DiskRecord& disk);
  void CommitDisk();
  void RollbackDisk(const std::string& why);
  // Marks the open disk failed with SQLite's reason and rolls it back.
  void FailDisk();
  bool Check(int code, int expected);
  void PrepareStatements();
  // Copies the committed disks from the log into the file, as far as no
  // reader holds them back.
  void CopyLogIntoFile();

  std::string path_;
  Database db_;
  CatalogueBox box_;
  std::string catalogued_;
  HostDirectoryOf host_directory_of_;
  bool ended_ = false;
  bool disk_unsettled_ = false;  // a disk has ended, its transaction open (the walk's view)
  bool disk_begun_ = false;      // the walk's view: a disk is open

  pid_t owner_;  // the process that opened the file

  // The disk steps added and not yet taken: the walk adds, the thread
  // takes, in the order of their marks.
  std::mutex steps_mutex_;
  std::deque<DiskStep> disk_steps_;
  std::deque<MemberStep> member_steps_;
  std::deque<ArchiveRecord> archive_steps_;
  // The walk's: archive steps added since the last hand-over.
  static constexpr std::uint32_t kArchiveStepsPerHandOver = 256;
  std::uint32_t archive_steps_added_ = 0;

  // The thread's (or, without one, the walk's).
  bool in_transaction_ = false;
  bool disk_failed_ = false;
  bool disk_kept_ = false;  // the disk leaves an earlier record as it was
  std::string disk_text_;   // the disk as messages name it
  std::string place_;
  std::string moved_from_;  // the image file of the record it replaces, when moved
  std::string host_directory_;
  // The log's pages after the last commit; past kLogPagesToCopy the next
  // disk copies them into the file first (as SQLite would after the commit).
  static constexpr int kLogPagesToCopy = 1000;
  int log_pages_ = kLogPagesToCopy;  // at first, earlier runs' log, not counted
  std::int64_t disk_id_ = 0;
  std::int64_t first_entry_ = 0;
  std::int64_t next_entry_ = 0;
  std::int64_t first_directory_ = 0;
  std::int64_t next_directory_ = 0;
  std::string names_;
  // Entries unpacked, waiting to be inserted several in one statement.
  static constexpr std::size_t kRowsPerInsert = 16;
  struct PendingRow {
    std::int64_t id = 0;
    std::int64_t directory_id = 0;
    std::int64_t parent_id = 0;  // an archive member's archive row; 0 for a file of the disk
    std::string name;  // UTF-8
    std::string long_name;
    std::string reason;
    std::int64_t date = 0;  // YYYYMMDDhhmmss
    std::uint64_t size = 0;
    std::uint32_t page = 0;
    std::uint32_t first_cluster = 0;
    std::uint8_t attributes = 0;
    std::uint8_t state = 0;
    bool has_first_cluster = false;
  };
  // Binds values as the row-th of a statement's rows (lean: one of no
  // first cluster or reason).
  void BindRow(Statement& insert, int row, const PendingRow& values, bool lean);
  PendingRow pending_[kRowsPerInsert];
  std::size_t pending_count_ = 0;
  std::string directory_;  // of the entry before, as recorded
  bool directory_known_ = false;  // directory_ is the disk's
  std::string directory_utf8_;
  std::int64_t directory_id_ = 0;  // of the entry before
  std::int64_t last_entry_id_ = 0;  // the row of the entry before
  // The rows of the last member at each depth (1, 2 ...), which an archive
  // inside it is.
  std::vector<std::int64_t> member_rows_;
  // The archives met since the last entry and their directory rows.
  std::vector<std::pair<std::string, std::int64_t>> archive_directories_;
  std::string member_text_;
  Statement insert_entry_;   // one row
  Statement insert_entries_;  // kRowsPerInsert rows
  Statement insert_lean_entries_;  // kRowsPerInsert rows of no cluster or reason
  Statement insert_sums_;
  Statement insert_directory_;
  Statement insert_member_;
  Statement insert_archive_;
  std::uint32_t disks_recorded_ = 0;
  std::vector<std::string> failures_;
  std::vector<std::string> notes_;

  RecordPipeline rows_;  // last: its thread stops before the rest goes
};

}  // namespace platform
