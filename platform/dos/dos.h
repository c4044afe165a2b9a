/*
 * DOS services of the virtual PC: drives with a current directory each, the
 * directory search, change of directory, date and time, the command line.
 * Paths are DOS texts (code page 437 bytes, "\" or "/", optional "X:").
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/bounded_string.h"

namespace platform {

// Attribute bits of a directory entry.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolumeId = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;
inline constexpr std::uint8_t kAttrAnyFile = 0x3F;

// DOS error codes returned as statuses.
inline constexpr int kDosOk = 0;
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidDrive = 15;
inline constexpr int kDosNoMoreFiles = 18;
inline constexpr int kDosDriveNotReady = 21;
// A directory that damage ended, as a bad sector would.
inline constexpr int kDosGeneralFailure = 31;
// A directory the walk would reach again: one listed before in this volume
// under another path (a cross-link), or one on its own way (a loop).
inline constexpr int kDosListedBefore = 83;

// The longest directory path DOS takes, from the root, leading "\" included.
inline constexpr std::size_t kMaxDosPathChars = 64;

// One entry of a directory search.
struct FoundEntry {
  std::uint8_t Attr = 0;
  std::uint32_t Time = 0;  // packed DOS date (high word) and time (low word)
  std::uint64_t Size = 0;  // bytes, as the volume gives them (a host file may pass 4 GB)
  BoundedString<12> Name;  // 8.3 form, e.g. PROGRAMS.OLD
};

// A directory search in progress; Found is the entry last delivered.
struct SearchRec {
  FoundEntry Found;
  int slot = -1;  // the machine's search state behind this search
  bool walk = false;  // set by the walk on its own searches, for an observer that records them
};

// Starts a search for pattern (wildcards ? and *, optional drive and
// directory) with attr_mask; fills rec.Found and returns 0, or a DOS error
// (kDosNoMoreFiles at the end, another code when the directory cannot be read).
int FindFirst(std::string_view pattern, std::uint8_t attr_mask, SearchRec& rec);

// Delivers the next entry of the search into rec.Found; 0 or a DOS error.
int FindNext(SearchRec& rec);

// Ends a search early and releases its state (optional after an error status).
void FindClose(SearchRec& rec);

// A file whose contents cannot be read whole from its disk image: its data
// lies on a sector the image marks bad or missing, or its cluster chain is
// broken or cross-linked.
struct DamagedFile {
  std::string dos_path;         // "A:\DOCS\DATA.BIN" (code page 437)
  std::string host_path;        // for messages (UTF-8): the image file, ":" and the DOS path
  std::string reason;           // "bad sector 40 in cluster 9", "cross-linked at cluster 7" ...
  std::uint64_t last_note = 0;  // the DamageNotes() count that found it last
};

// Every file found damaged so far, each once (with the reason it was first
// found with), in the order found.
const std::vector<DamagedFile>& DamagedFiles();

// How many times a file was found damaged so far: one found again (in a
// later run of the same disk) counts again, and its last_note says so.
std::uint64_t DamageNotes();

// The damaged files for the closing message: lines each starting "vorn: ",
// empty when there were none.
std::string DamagedFilesMessage();

// Where and why the last change of directory or directory search that
// failed did so on the host, for messages: the host path it could not enter
// or read (the volume's own names, control bytes escaped) and the system's
// reason ("Too many open files"). The reason is empty when the host gave
// none (a directory gone since it was listed) or the volume is a disk image.
struct HostFailure {
  std::string host_path;
  std::string reason;
};
const HostFailure& LastHostFailure();

// The current directory of the current drive: "X:\PATH" (at most 67 characters).
BoundedString<79> GetCurrentDirectory();

// Changes the current directory, first the current drive when path starts with
// "X:". Returns 0, or a DOS error with drive and directories unchanged.
int ChangeDirectory(std::string_view path);

// The directory path names as its own DOS path, as DOS's TRUENAME gives it:
// "\" and the 8.3 names of its steps from the root ("\LONGDI~1\SUB"),
// after the drive ("C:\LONGDI~1\SUB") when path gives one or is relative.
// Takes whatever ChangeDirectory takes (a drive, host names in any case,
// ".", "..", doubled or "/" separators, "NAME." for NAME) and fails as it
// would, with the same DOS error; canonical is changed only on success,
// and nothing else is.
int CanonicalPath(std::string_view path, BoundedString<79>& canonical);

// True when path is resolved from a current directory: empty, or without
// "\" or "/" after its optional drive.
bool IsRelativePath(std::string_view path);

// The characters of path after its optional drive: what the 64-character
// rule counts in a path from the root.
std::size_t PathCharsFromRoot(std::string_view path);

// The host path dos_path names, for messages: the drive's host directory
// with the host names of the steps that exist, then the rest as given (in
// UTF-8); dos_path itself when its drive has no volume. Control bytes are
// shown as \xNN, as EscapeControls shows them.
std::string HostPathForMessage(std::string_view dos_path);

// Whether dos_path lies on a drive that is a host directory (not a disk
// image), so a deeper part of it can be given with --drive.
bool IsOnHostDirectory(std::string_view dos_path);

// Sets what gives the host files that no directory search lists (the
// printout and its temporary file, which may appear at any time).
void SetHiddenHostFilesSource(void (*source)(std::vector<std::string>& files));

// After a yes to "Run VORN Again?": each floppy drive given a stack of disks
// gets the next one, at its root; after the last it holds none (not ready).
void SwapFloppies();

struct DosDate {
  std::uint16_t year = 1980;  // four digits
  std::uint8_t month = 1, day = 1, day_of_week = 0;
};
struct DosTime {
  std::uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The date and time (SOURCE_DATE_EPOCH when set), in local time, held
// within 1 January 1980 00:00:00 and 31 December 2099 23:59:59.
DosDate GetDate();
DosTime GetTime();


// The program's arguments after the host options: ParamStr(1) is the path.
int ParamCount();

// The host directory (a real path) that the first argument names when no
// drive holds it, so it cannot be catalogued as it stands; empty otherwise.
const std::string& FirstParamOnNoDrive();
BoundedString<255> ParamStr(int index);

}  // namespace platform
