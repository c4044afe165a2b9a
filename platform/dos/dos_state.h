/*
 * The DOS side's state: the 26 drive letters (which exist, their volumes and
 * labels, each one's current directory and the floppies still to come), the
 * current drive, the searches in progress, the printer's files left out
 * of listings and the program's arguments.
 */
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_observer.h"
#include "platform/dos/drive.h"
#include "platform/dos/hidden_files.h"
#include "platform/text/bounded_string.h"

namespace platform {

struct DriveMapping {
  char letter = 'C';
  std::string host_path;  // a directory, or with image a disk image file
  bool image = false;
  int partition = 0;        // of an image: 0 the whole disk or its first FAT partition, or 1-4
  bool box = false;         // an image of --box: when it cannot be opened, an empty disk stands in
  std::string member = {};  // of an image: its name inside the archive host_path; empty: the file
  std::string name = {};    // of a box's image: its name in the record (BoxImageName)
};
struct DriveLabel {
  char letter = 'C';
  std::string label;  // at most 11 characters
};

// The DOS side's settings: the drives, their labels and the arguments. C:
// is the start directory (PcConfig) unless mapped.
struct DosConfig {
  std::vector<DriveMapping>
      drives;  // --drive X=PATH, in order (a stack of floppies repeats A: or B:)
  std::vector<DriveLabel> labels;      // --label X=NAME
  std::vector<std::string> arguments;  // what follows the options: ParamStr(1..)
};

// A volume to be put in a drive: a host directory, or a disk image file
// (partition 0: the whole disk or its first FAT partition).
struct VolumeSource {
  bool image = false;
  std::string path;
  int partition = 0;
  // A box's image: one that cannot be opened goes in as an empty disk, its
  // problem noted, so the box goes on past it.
  bool box = false;
  std::string member = {};  // the image's name inside the archive at path; empty: the file itself
  std::string name = {};    // a box's image: its name in the record; empty: its file
};

struct DriveState {
  bool exists = false;            // A: and B: always; others when mapped
  std::unique_ptr<Drive> volume;  // none: a floppy drive without a disk
  // The open directories of the current one: the root, then one per step
  // of current. Empty when the volume could not be reached (not ready).
  std::vector<DirectoryPtr> open;
  VolumePath current;  // the current directory, from the root
  std::optional<BoundedString<11>> label;
  std::string problem;   // why the volume in the drive is a box's empty stand-in; empty when fine
  std::string image_name;  // a box's image: its name in the record; empty otherwise
  bool stacked = false;  // a stack of floppies was given
  std::vector<VolumeSource> waiting;  // the floppies still to come, next first
  // The directories of the volume searched so far, by their id, with the
  // DOS path each was searched under first.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> listed;
};

// The state of one directory search: the entries in hand, and what gives
// the rest of them when the volume hands them out in pieces.
struct SearchSlot {
  bool in_use = false;
  const SearchRec* owner = nullptr;  // the record that started it
  std::vector<FoundEntry> entries;
  std::size_t next = 0;
  int end_status = kDosNoMoreFiles;  // given after the last entry: an error when the read broke off
  std::unique_ptr<EntryStream> rest;
  const Drive* rest_volume = nullptr;  // the volume rest reads
  std::uint8_t mask = 0;               // the attributes searched for
  // Where it looks, kept while an observer watches it.
  bool observed = false;
  bool walk = false;  // the record that started it is the walk's
  char letter = 0;
  DirectoryPtr directory;
  VolumePath path;
};

struct DosState {
  char current_drive = 'C';
  std::array<DriveState, 26> drives;
  std::vector<SearchSlot> searches;
  std::vector<std::string> hidden_paths;  // the printer's files, never listed
  HiddenHostFiles hidden_files;           // where they are
  std::vector<std::string> record_paths;  // the record's files (a manifest), never listed
  std::vector<std::string> params;        // ParamStr(1..), code page 437
  std::string first_param_on_no_drive;    // the host directory ParamStr(1) names off every drive
  DosObserver* observer = nullptr;        // told of searches and entries; none by default
  // Damaged files, each host path once, and their places there by host path.
  std::vector<DamagedFile> damaged_files;
  std::unordered_map<std::string, std::size_t> damaged_file_index;
  std::uint64_t damage_notes = 0;
  HostFailure host_failure;  // the last change of directory or search that failed
};

// The one DOS side.
extern DosState dos_state;

// Makes the DOS side fresh from config: drives (their volumes made by the
// volume factory), labels, current directories, arguments.
void ResetDos(const DosConfig& config);

// Makes the volume of source; none leaves the drive not ready. problem is
// set when the volume is a box's stand-in for an image that could not be
// opened.
using VolumeFactory = std::unique_ptr<Drive> (*)(const VolumeSource& source,
                                                 std::string& problem);

// Sets the factory every drive's volume is made by (none: no volume).
void SetVolumeFactory(VolumeFactory factory);

// The host files a record of the run writes (a manifest and its temporary
// file), left out of every listing as the printer's files are.
void KeepRecordFilesOutOfListings(std::vector<std::string> host_paths);

// Puts volume in drive letter (which then exists) at its root, with the
// label it carries: a volume of any kind, such as a test's own.
void InsertDriveVolume(char letter, std::unique_ptr<Drive> volume);

}  // namespace platform
