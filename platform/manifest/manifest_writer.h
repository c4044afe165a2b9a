/*
 * The manifest of a run, written as the record is made: a RecordSink that
 * turns each disk and entry into a CSV row or a DAT element at once and
 * gathers them in a staged file (a temporary name beside the manifest,
 * renamed at the end), so memory does not grow with the entries written.
 * The last record says whether the run was complete; an ending signal
 * writes the incomplete one itself. An early end keeps what stands at the
 * manifest's name unless it is empty or an incomplete manifest itself: the
 * incomplete manifest then goes beside it (NAME.incomplete).
 *
 * Entries are packed a batch at a time (packed_entries.h) and made into rows
 * and written on a thread of the writer's own while the walk goes on;
 * before a key is read (the program may wait there), at each disk's start
 * and at the end every entry gathered is written first (at a disk's end
 * the last are handed over, not waited for). An ending signal
 * finishes the file with the rows written by then: at a pause, every
 * entry; in the middle of a walk, those of the batches handed over. When
 * the row thread runs out of memory no more rows are written, and the walk
 * throws std::bad_alloc at its next hand-over (the program's own end for
 * want of memory); the run's end then makes the manifest incomplete.
 *
 * CSV: RFC 4180, UTF-8, a header row, one row per disk (its identity) and
 * per entry, the columns of manifest_format.h. DAT: the Logiqx XML that
 * collection tools read, one <game> per disk (named for its image file)
 * and one <rom> per file, named by its path from the disk's root as a copy
 * of the disk has it. Names are code page 437 in the record and UTF-8 here.
 */
#pragma once

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/manifest/manifest_format.h"
#include "platform/manifest/packed_entries.h"
#include "platform/manifest/staged_file.h"
#include "platform/record/run_record.h"

namespace platform {

class ManifestWriter : public RecordSink {
 public:
  // A manifest at path (absolute) in format; created stamps a DAT's header.
  ManifestWriter(std::string path, ManifestFormat format, std::time_t created);
  ~ManifestWriter() override;
  ManifestWriter(const ManifestWriter&) = delete;
  ManifestWriter& operator=(const ManifestWriter&) = delete;

  // The packed entries gathered before they are handed to the row thread.
  static constexpr std::size_t kBatchBytes = 256 * 1024;
  static constexpr std::size_t kBatchRoom = kBatchBytes + 4096;

  // Opens the temporary file, writes the head and arms the signal ending;
  // false with FailureReason.
  bool Open();

  // On its own thread, from a copy of them.
  bool FindsDetailsInNames() const override { return true; }
  void NamesListed(const DirectoryNames& names) override;
  void DiskBegun(const DiskRecord& disk) override;
  void EntryRecorded(const EntryRecord& entry) override;
  // A member's row, after its archive's: the rows gathered are written first.
  void MemberRecorded(const EntryRecord& archive, const MemberRecord& member) override;
  void ArchiveEnded(const EntryRecord& archive, const ArchiveRecord& listing) override;
  void DiskEnded(const DiskRecord& disk) override;
  // Writes the last record and renames the file into place.
  void RunEnded(bool complete) override;

  bool Ended() const { return ended_; }
  // Whether the row thread ran out of memory (the manifest is then incomplete).
  bool OutOfMemory() const { return rows_out_of_memory_; }
  // Where the manifest went at the end (after links; beside them after an early end).
  const std::string& PlacedPath() const { return file_.PlacedPath(); }
  // What an early end says of where the incomplete manifest went.
  std::string EarlyEndNote() const;
  // Whether the run ended complete (once ended).
  bool Complete() const { return complete_; }
  bool Failed() const { return file_.Failed(); }
  const std::string& FailureReason() const { return file_.FailureReason(); }
  const std::string& Path() const { return file_.Path(); }
  // The file the path stands for, behind any symbolic links (once open).
  const std::string& Target() const { return file_.Target(); }
  const std::string& TemporaryPath() const { return file_.TemporaryPath(); }
  int Descriptor() const { return file_.Descriptor(); }

  // Writes the rows of every entry gathered, waiting until they are written.
  void WriteGatheredRows();

  // Around a fork: the row thread comes to rest and stays so until after
  // it; the child lets go of it.
  void HoldRowsForFork();
  void ReleaseRowsAfterFork();
  void ForgetRowsInChild();

 private:
  void Write(std::string_view record);
  // Writes the end of the open game, when one is.
  void CloseGame();
  // The CSV row of entry, in record_.
  void AppendCsvEntry(const EntryRecord& entry);
  // The <rom> of entry, in record_.
  void AppendDatRom(const EntryRecord& entry);
  // Writes the row (CSV) or element (DAT) of entry.
  void WriteEntry(const EntryRecord& entry);
  // Writes the row of member, or of listing's early end, of archive.
  void WriteMemberRow(const EntryRecord& archive, const MemberRecord* member,
                      const ArchiveRecord* listing);

  void StartRowThread();
  void RowThread();
  // Writes the rows of the batch handed over; true when it stopped for a signal.
  bool WriteHandedRows();
  // Notes that the row thread ran out of memory and rests until the end.
  void RowsOutOfMemory(std::unique_lock<std::mutex>& lock);
  // The walk's side: std::bad_alloc (once) when the row thread ran out of memory.
  void ThrowIfRowsOutOfMemory();
  // The row thread's wait for the next batch, or the end.
  void WaitForBatch(std::unique_lock<std::mutex>& lock);
  // Hands the entries gathered to the row thread, once it is done with the
  // last ones; wake: at once (it looks for them itself within a moment).
  void HandOver(bool wake);
  void StopRowThread();

  StagedFile file_;
  ManifestFormat format_;
  std::time_t created_;
  // What the rows of the disk whose entries come now begin with, and those
  // of the directory prefixed_directory_.
  std::string entry_prefix_;
  std::string directory_prefix_;
  std::string prefixed_directory_;
  std::set<std::string> game_names_;
  CopiedPaths copied_paths_;  // the row thread's, of the disk whose entries come now
  std::string rom_name_;      // reused for each rom
  // The rom name of the archive whose members come now, once made.
  std::string archive_rom_;
  bool archive_rom_known_ = false;
  EntryRecord archive_for_rom_;
  bool game_open_ = false;
  bool game_close_pending_ = false;  // a DAT's disk ended: its game closes after its rows
  bool ended_ = false;
  bool complete_ = false;
  std::string record_;  // reused for each record

  // The walk's batch and the one the row thread writes, their room kept.
  PackedEntries gathering_;
  std::string gathered_directory_;  // the directory packed last
  PackedEntries handed_;
  bool handed_waiting_ = false;   // false: the row thread has written them all
  bool rows_ready_ = false;       // the row thread has made the room of its batch
  bool rows_sleeping_ = false;    // it sleeps until woken
  EntryRecord unpacked_;          // the row thread's
  UnpackedNames unpacked_names_;  // and the names its entries' details are in
  std::mutex mutex_;
  std::condition_variable work_;  // the row thread: a batch, or the end
  std::condition_variable done_;  // the walk: the batch handed over is written
  bool stopping_ = false;
  bool held_for_fork_ = false;
  bool rows_out_of_memory_ = false;  // under mutex_
  bool ending_ = false;              // the run's end: nothing throws
  bool thrown_for_memory_ = false;
  std::thread row_thread_;
};

// Whether the file at path holds something an early end must not replace:
// it is there, not empty, and not a manifest that ended early.
bool HoldsMoreThanAnEarlyEnd(const std::string& path);

// Writes every entry the writer whose row thread runs has gathered; start-up
// installs it as a hook before each key read, as LPT1 has.
void WriteActiveManifestRows();

// For tests: hook runs on the row thread before each row is made (it may throw).
void SetRowHookForTests(void (*hook)());

// The texts of the records, one function each (pure).

std::string ManifestCsvHeader();
void AppendManifestCsvDisk(std::string& out, const DiskRecord& disk);
// What each entry row of disk begins with: "entry,DISK,IMAGE FILE,".
std::string ManifestCsvEntryPrefix(const DiskRecord& disk);
void AppendManifestCsvEntry(std::string& out, std::string_view prefix, const EntryRecord& entry);
// The same in two steps, for a writer of many rows: what the rows of the
// entries of directory begin with, then an entry's row after it.
void AppendManifestCsvDirectoryPrefix(std::string& out, std::string_view prefix,
                                      std::string_view directory);
void AppendManifestCsvEntryAfter(std::string& out, std::string_view directory_prefix,
                                 const EntryRecord& entry);
std::string ManifestCsvEnd(bool complete);

// The XML declaration, the DOCTYPE and the header, stamped with created.
std::string ManifestDatHead(std::time_t created);
// A <game> opened for disk under game_name (unique in the file): its
// image file and the image's SHA-256 in comments, its name as the description.
void AppendManifestDatGame(std::string& out, std::string_view game_name, const DiskRecord& disk);
// The <rom> of a file named rom_name (UTF-8, CopiedPaths); nothing for a
// directory, a deleted entry or one skipped.
void AppendManifestDatRom(std::string& out, const EntryRecord& entry, std::string_view rom_name);
// A member's row: "member,DISK,IMAGE FILE," (the disk's, from its entry
// prefix), its archive's path as the directory, its columns, its method and
// stored check.
void AppendManifestCsvMember(std::string& out, std::string_view prefix, const MemberRecord& member);
// The row of an archive whose listing ended early (none when it did not):
// a member row without a name, the reason after "the listing ends early: ".
void AppendManifestCsvListingEnd(std::string& out, std::string_view prefix,
                                 const ArchiveRecord& listing);
// The <rom> of a member named rom_name (AppendMemberRomName); nothing for a
// folder's own member.
void AppendManifestDatMemberRom(std::string& out, const MemberRecord& member,
                                std::string_view rom_name);
inline constexpr std::string_view kManifestDatGameEnd = "\t</game>\n";
// The end of the file, after its last game; an incomplete one says so first.
std::string ManifestDatEnd(bool complete);

}  // namespace platform
