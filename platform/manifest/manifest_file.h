/*
 * The manifest that --verify compares with, open for the whole run: read
 * through once at the start into its index (each disk and where its rows
 * are), then one disk's entries at a time as the run comes to that disk, so
 * memory does not grow with the manifest. A manifest that cannot be read
 * again (a pipe, a FIFO, a terminal) is first copied into an unnamed
 * temporary file. The file stays open, so one that is replaced meanwhile
 * (by this run's own --manifest) is still the one read.
 */
#pragma once

#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/manifest/manifest_reader.h"

namespace platform {

// An unnamed file in $TMPDIR (else /tmp) that goes when it is closed; -1
// with the reason when none can be made.
int OpenUnnamedTemporaryFile(std::string& reason);

class ManifestFile {
 public:
  ManifestFile();
  ~ManifestFile();
  ManifestFile(const ManifestFile&) = delete;
  ManifestFile& operator=(const ManifestFile&) = delete;

  // Opens the manifest at path and reads its index; none, with the
  // problem, when it cannot be used.
  std::optional<Manifest> Open(const std::string& path, ManifestProblem& problem);

  // The entries of disk, a disk of the index; false with the reason when
  // they cannot be read as they were.
  bool ReadEntries(const ManifestDisk& disk, std::vector<ManifestEntry>& entries,
                   std::string& reason);

 private:
  class Buffer;
  // Copies the file at descriptor fd to an unnamed temporary file, which
  // replaces it; false with the reason.
  bool CopyToTemporary(std::string& reason);

  int fd_ = -1;
  ManifestFormat format_ = ManifestFormat::Csv;
  std::unique_ptr<Buffer> buffer_;
};

}  // namespace platform
