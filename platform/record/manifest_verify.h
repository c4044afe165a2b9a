/*
 * --verify: the record of this run compared, as it is made, with a manifest
 * written by an earlier one. Disks are matched by name (the second disk of a
 * name with the second of that name), entries by their path on the disk.
 * What differs: files changed (size, date, attributes, state, any sum both
 * sides have), missing or new, and disks missing or new. Deleted entries are
 * not compared; against a DAT, which holds files only, neither are
 * directories and attributes.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/record/manifest_reader.h"
#include "platform/record/run_record.h"

namespace platform {

enum class DifferenceKind { Changed, Missing, New, MissingDisk, NewDisk };
inline constexpr std::size_t kDifferenceKinds = 5;

// "changed", "missing", "new", "missing disk", "new disk".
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

// One difference: a file or a disk, and for a changed file its fields.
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

  explicit ManifestVerifier(Manifest manifest);

  void DiskBegun(const DiskRecord& disk) override;
  void EntryRecorded(const EntryRecord& entry) override;
  void DiskEnded(const DiskRecord& disk) override;
  void RunEnded(bool complete) override;

  bool Ended() const { return ended_; }
  bool Complete() const { return complete_; }
  std::size_t Count(DifferenceKind kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  std::size_t Differences() const;
  const std::vector<Difference>& All() const { return all_; }

  // The summary for standard error, a line each (without "vorn: "), naming
  // manifest_name and the first few differences of each kind.
  std::string Summary(std::string_view manifest_name) const;

 private:
  struct DiskState {
    const ManifestDisk* disk = nullptr;
    std::unordered_map<std::string, std::vector<std::size_t>> by_path;
    std::vector<bool> seen;
  };
  bool Compared(const ManifestEntry& entry) const;
  void Note(Difference difference);

  Manifest manifest_;
  std::unordered_map<std::string, std::vector<std::size_t>> disks_by_name_;
  std::unordered_map<std::string, std::size_t> occurrences_;
  std::vector<bool> disk_seen_;
  DiskState current_;
  bool in_disk_ = false;
  std::string current_name_;
  bool ended_ = false;
  bool complete_ = false;
  std::size_t entries_compared_ = 0;
  std::array<std::size_t, kDifferenceKinds> counts_{};
  std::vector<Difference> all_;
};

// The differences as CSV rows for --verify-report: a header, then one row
// per difference and changed field.
std::string VerifyReportCsv(const std::vector<Difference>& differences);

}  // namespace platform
