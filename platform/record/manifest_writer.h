/*
 * The manifest of a run, written as the record is made: a RecordSink that
 * turns each disk and entry into a CSV row or a DAT element at once and
 * gathers them in a staged file (a temporary name beside the manifest,
 * renamed at the end), so memory does not grow with the entries written.
 * The last record says whether the run was complete; an ending signal
 * writes the incomplete one itself.
 *
 * CSV: RFC 4180, UTF-8, a header row, one row per disk (its identity) and
 * per entry, the columns of manifest_format.h. DAT: the Logiqx XML that
 * collection tools read, one <game> per disk and one <rom> per file, named
 * by its path from the disk's root. Names are code page 437 in the record
 * and UTF-8 here.
 */
#pragma once

#include <ctime>
#include <set>
#include <string>

#include "platform/record/manifest_format.h"
#include "platform/record/run_record.h"
#include "platform/record/staged_file.h"

namespace platform {

class ManifestWriter : public RecordSink {
 public:
  // A manifest at path (absolute) in format; created stamps a DAT's header.
  ManifestWriter(std::string path, ManifestFormat format, std::time_t created);

  // Opens the temporary file, writes the head and arms the signal ending;
  // false with FailureReason.
  bool Open();

  void DiskBegun(const DiskRecord& disk) override;
  void EntryRecorded(const EntryRecord& entry) override;
  void DiskEnded(const DiskRecord& disk) override;
  // Writes the last record and renames the file into place.
  void RunEnded(bool complete) override;

  bool Ended() const { return ended_; }
  // Whether the run ended complete (once ended).
  bool Complete() const { return complete_; }
  bool Failed() const { return file_.Failed(); }
  const std::string& FailureReason() const { return file_.FailureReason(); }
  const std::string& Path() const { return file_.Path(); }
  const std::string& TemporaryPath() const { return file_.TemporaryPath(); }
  int Descriptor() const { return file_.Descriptor(); }

 private:
  void Write(std::string_view record);
  // Writes the end of the open game, when one is.
  void CloseGame();
  // The CSV row of entry, in record_.
  void AppendCsvEntry(const EntryRecord& entry);

  StagedFile file_;
  ManifestFormat format_;
  std::time_t created_;
  // What the rows of the disk whose entries come now begin with, and those
  // of the directory prefixed_directory_.
  std::string entry_prefix_;
  std::string directory_prefix_;
  std::string prefixed_directory_;
  std::set<std::string> game_names_;
  bool game_open_ = false;
  bool ended_ = false;
  bool complete_ = false;
  std::string record_;  // reused for each record
};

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
// A <game> opened for disk under game_name (unique in the file).
void AppendManifestDatGame(std::string& out, std::string_view game_name, const DiskRecord& disk);
// The <rom> of a file; nothing for a directory or a deleted entry.
void AppendManifestDatRom(std::string& out, const EntryRecord& entry);
inline constexpr std::string_view kManifestDatGameEnd = "\t</game>\n";
// The end of the file, after its last game; an incomplete one says so first.
std::string ManifestDatEnd(bool complete);

}  // namespace platform
