/*
 * Reading a manifest VORN wrote back, for --verify: either form, told by
 * its first bytes. Only a whole manifest is taken: one that VORN did not
 * write, that is damaged or cut short, or whose run ended early is refused
 * with the line and the reason, as is a line longer than 1 MB and, on a
 * host directory's disk, a path listed twice. The file is read as it comes
 * (a pipe too), a line at a time. Texts are UTF-8, as in the file.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/manifest/manifest_format.h"
#include "platform/record/run_record.h"

namespace platform {

// One entry as the manifest has it.
struct ManifestEntry {
  std::string directory;  // "\" or "\DOCS"; in a DAT, the path in a copy ("\Long dir")
  std::string name;       // the 8.3 name; in a DAT, the long name where there is one
  std::uint64_t size = 0;
  std::string date;  // as IsoDateTime writes it; empty when the manifest has none
  std::optional<std::uint8_t> attributes;  // none in a DAT
  EntryState state = EntryState::Listed;
  // Lower-case hexadecimal, empty when the manifest has no sums for it.
  std::string crc32;
  std::string md5;
  std::string sha1;
  // An archive's member (a CSV's member row): directory is its archive's path.
  bool member = false;
  std::string method;      // a member's, as the CSV has it
  std::string stored_crc;
};

// Where a disk's entries are in its manifest, so they can be read again.
struct ManifestRowsPlace {
  std::int64_t offset = -1;  // the byte after its disk row (a DAT: its description); -1: unknown
  std::size_t entries = 0;   // how many there are
};

struct ManifestDisk {
  std::string name;
  // As the disk's record had them; empty in a manifest written before DATs held them.
  std::string image_file;
  std::string image_sha256;
  ManifestRowsPlace rows;
  std::vector<ManifestEntry> entries;  // empty in an index
};

struct Manifest {
  ManifestFormat format = ManifestFormat::Csv;
  std::vector<ManifestDisk> disks;
  std::size_t entries = 0;
};

struct ManifestProblem {
  std::size_t line = 0;  // 0: the file as a whole
  std::string reason;
};

// Reads the manifest at path; none, with the problem, when it cannot be used.
std::optional<Manifest> ReadManifest(const std::string& path, ManifestProblem& problem);

// Reads a manifest from in (for tests: the same as from a file).
std::optional<Manifest> ReadManifestFrom(std::istream& in, ManifestProblem& problem);

// Reads and checks the manifest from in as ReadManifestFrom does, but keeps
// its index only: each disk with where its entries are, none of them; in
// must be able to seek back (a file, not a pipe).
std::optional<Manifest> ReadManifestIndexFrom(std::istream& in, ManifestProblem& problem);

// Reads the entries of disk, a disk of the index read from in, of a
// manifest of format; false with the reason when the file is no longer as
// it was then.
bool ReadManifestDiskFrom(std::istream& in, ManifestFormat format, const ManifestDisk& disk,
                          std::vector<ManifestEntry>& entries, std::string& reason);

}  // namespace platform
