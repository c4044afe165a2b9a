/*
 * --verify: the record of this run compared, as it is made, with a manifest
 * written by an earlier one. Disks are matched by their image file: its
 * path (with the archive member or partition it names), or its path below
 * the folder that holds all of the manifest's images (the collection may
 * have moved), or else the image's SHA-256 (an image moved or renamed with
 * the same bytes, reported as renamed); only disks without an image file
 * (a host directory, a DAT written before games held their images) are
 * matched by name. Entries are matched by their path on the disk (in a DAT,
 * the path a copy of the disk has, or its DOS path in an earlier DAT). What
 * differs: files changed (size, date, attributes, state, any sum both sides
 * have), missing or new, and disks missing, new or renamed. Deleted entries
 * are not compared; against a DAT, which holds files only, neither are
 * directories and attributes. Archives' members are compared as entries
 * (their method and stored check too, against a CSV).
 *
 * The verifier holds the manifest's index and the entries of the one disk
 * under way (a disk's entries are as many as it has), each disk's read from
 * the manifest's file when the run comes to it. Of the differences it keeps
 * the first few of each kind for the summary, and the report's rows of all
 * in an unnamed temporary file; or, unless told, all of them.
 */
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/manifest/manifest_file.h"
#include "platform/manifest/manifest_reader.h"
#include "platform/record/run_record.h"

namespace platform {

enum class DifferenceKind { Changed, Missing, New, MissingDisk, NewDisk, RenamedDisk };
inline constexpr std::size_t kDifferenceKinds = 6;

// "changed", "missing", "new", "missing disk", "new disk", "renamed".
std::string_view DifferenceKindText(DifferenceKind kind);

// One field of an entry that differs.
struct FieldDifference {
  std::string field;  // "size", "date", "attributes", "state", "crc32", "md5", "sha1"
  std::string before;
  std::string now;
};

// The fields of now that differ from before, as a manifest of format holds them.
std::vector<FieldDifference> CompareEntry(const ManifestEntry& before, const EntryRecord& now,
                                          ManifestFormat format);

// The same for an archive's member.
std::vector<FieldDifference> CompareMember(const ManifestEntry& before, const MemberRecord& now,
                                           ManifestFormat format);

// One difference: a file or a disk, and for a changed file its fields (for
// a renamed disk, its "image file").
struct Difference {
  DifferenceKind kind = DifferenceKind::Changed;
  std::string disk;
  std::string directory;  // UTF-8; empty for a disk
  std::string name;
  std::vector<FieldDifference> fields;
};

class ManifestVerifier : public RecordSink {
 public:
  static constexpr std::size_t kShownPerKind = 5;

  // Against a whole manifest held in memory.
  explicit ManifestVerifier(Manifest manifest);
  // Against file, whose index is index: each disk's entries read from it
  // when the run comes to that disk.
  ManifestVerifier(Manifest index, std::unique_ptr<ManifestFile> file);
  ~ManifestVerifier() override;

  // Keeps only the differences the summary shows; with a report, that
  // report's rows of all of them go to an unnamed temporary file, for
  // WriteReport. False with the reason when no such file can be made.
  bool KeepShownOnly(bool report, std::string& reason);

  void DiskBegun(const DiskRecord& disk) override;
  void EntryRecorded(const EntryRecord& entry) override;
  // A member is compared as an entry, by its archive's path and its own.
  void MemberRecorded(const EntryRecord& archive, const MemberRecord& member) override;
  void DiskEnded(const DiskRecord& disk) override;
  void RunEnded(bool complete) override;

  bool Ended() const { return ended_; }
  bool Complete() const { return complete_; }
  std::size_t Count(DifferenceKind kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  std::size_t Differences() const;
  // Every difference, or the first few of each kind after KeepShownOnly.
  const std::vector<Difference>& All() const { return all_; }
  // Why the manifest could not be read again for a disk; empty when it could.
  const std::string& ReadProblem() const { return read_problem_; }

  // Hands write the report (VerifyReportCsv of every difference) a piece
  // at a time; false with the reason when its temporary file fails.
  bool WriteReport(const std::function<void(std::string_view)>& write, std::string& reason);

  // The summary for standard error, a line each (without "vorn: "), naming
  // manifest_name and the first few differences of each kind.
  std::string Summary(std::string_view manifest_name) const;

 private:
  struct DiskState {
    const ManifestDisk* disk = nullptr;
    std::vector<ManifestEntry> entries;
    std::unordered_map<std::string, std::vector<std::size_t>> by_path;
    std::vector<bool> seen;
  };
  bool Compared(const ManifestEntry& entry) const;
  // The manifest's entry not seen yet at the first of keys that has one.
  std::optional<std::size_t> MatchEntry(const std::vector<std::string>& keys) const;
  void Note(Difference difference);
  // The manifest's disk that disk is, when it has one; renamed says when it
  // is known by its bytes alone.
  std::optional<std::size_t> MatchDisk(const DiskRecord& disk, bool& renamed) const;
  // The first disk of candidates not seen yet for which also holds.
  template <typename Also>
  std::optional<std::size_t> FirstUnseen(const std::vector<std::size_t>& candidates,
                                         Also also) const;
  std::optional<std::size_t> FirstUnseen(
      const std::unordered_map<std::string, std::vector<std::size_t>>& index,
      const std::string& key) const;

  // The disk's entries: taken from the manifest held, or read from the file.
  bool TakeEntries(std::size_t index, std::vector<ManifestEntry>& entries);
  // Adds the report's rows of difference to the temporary file.
  void SpoolReportRows(const Difference& difference);
  bool FlushSpool();

  Manifest manifest_;
  std::unique_ptr<ManifestFile> file_;
  std::string read_problem_;
  bool keep_all_ = true;
  int spool_fd_ = -1;  // the report's rows, after KeepShownOnly with a report
  std::string spool_;  // gathered before they are written there
  std::string spool_problem_;
  std::unordered_map<std::string, std::vector<std::size_t>> disks_by_image_;
  std::unordered_map<std::string, std::vector<std::size_t>> disks_by_sha256_;
  std::unordered_map<std::string, std::vector<std::size_t>> disks_by_name_;  // without images
  std::string images_folder_;  // what all the manifest's image files begin with, up to a "/"
  std::vector<bool> disk_seen_;
  CopiedPaths copied_paths_;  // of the disk under way, against a DAT
  DiskState current_;
  bool in_disk_ = false;
  std::string current_name_;
  bool ended_ = false;
  bool complete_ = false;
  std::size_t entries_compared_ = 0;
  std::array<std::size_t, kDifferenceKinds> counts_{};
  std::vector<Difference> all_;
};

// The exit status of a run that ends with exit_status, verified as
// verifier says: 1 instead of 0 when it ended complete and anything differs.
int StatusAfterVerify(const ManifestVerifier& verifier, int exit_status);

// The differences as CSV rows for --verify-report: a header, then one row
// per difference and changed field.
std::string VerifyReportCsv(const std::vector<Difference>& differences);

// The report's rows of one difference, appended to out (no header).
void AppendVerifyReportRows(std::string& out, const Difference& difference);

}  // namespace platform
