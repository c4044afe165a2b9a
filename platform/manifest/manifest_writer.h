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
 * Entries go through a row pipeline of the writer's own (record_pipeline.h):
 * packed a batch at a time, made into rows and written on its thread while
 * the walk goes on;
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

#include <ctime>
#include <set>
#include <string>

#include "platform/manifest/manifest_format.h"
#include "platform/manifest/manifest_text.h"
#include "platform/manifest/staged_file.h"
#include "platform/pipeline/record_pipeline.h"
#include "platform/record/run_record.h"

namespace platform {

class ManifestWriter : public RecordSink {
 public:
  // A manifest at path (absolute) in format; created stamps a DAT's header.
  ManifestWriter(std::string path, ManifestFormat format, std::time_t created);
  ~ManifestWriter() override;
  ManifestWriter(const ManifestWriter&) = delete;
  ManifestWriter& operator=(const ManifestWriter&) = delete;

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
  bool OutOfMemory() const { return rows_.OutOfMemory(); }
  // What an early end says of where the incomplete manifest went.
  std::string EarlyEndNote() const;
  // Whether the run ended complete (once ended).
  bool Complete() const { return complete_; }
  // The staged file the manifest is written to: its paths, descriptor and failure.
  const StagedFile& File() const { return file_; }
  bool Failed() const { return file_.Failed(); }

  // Writes the rows of every entry gathered, waiting until they are written.
  void WriteGatheredRows();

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
  // The row pipeline's batch writer: the rows of the batch, a game's end at its mark.
  void WriteBatch(BatchReader& batch);
  // Writes the row of member, or of listing's early end, of the archive
  // whose entry came last.
  void WriteMemberRow(const MemberRecord* member, const ArchiveRecord* listing);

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
  std::string member_rom_name_;  // reused for each member's rom
  bool game_open_ = false;
  bool ended_ = false;
  bool complete_ = false;
  std::string record_;  // reused for each record

  // The rows of the entries, made on the pipeline's thread (the fields
  // above that they use are its while it runs, the walk's when drained).
  RecordPipeline rows_;
};

// Whether the file at path holds something an early end must not replace:
// it is there, not empty, and not a manifest that ended early.
bool HoldsMoreThanAnEarlyEnd(const std::string& path);

// Writes every entry the writers whose row threads run have gathered;
// start-up installs it as a hook before each key read, as LPT1 has.
void WriteActiveManifestRows();

}  // namespace platform
