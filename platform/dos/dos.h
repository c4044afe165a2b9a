/*
 * DOS services of the virtual PC: drives with a current directory each, the
 * directory search, change of directory, date and time, the command line.
 * Paths are DOS texts (code page 437 bytes, "\" or "/", optional "X:").
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bounded_string.h"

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
// A directory the walk would reach again: one listed before in this volume
// under another path (a cross-link), or one on its own way (a loop).
inline constexpr int kDosListedBefore = 83;

// The longest directory path DOS takes, from the root, leading "\" included.
inline constexpr std::size_t kMaxDosPathChars = 64;

// One entry of a directory search.
struct FoundEntry {
  std::uint8_t Attr = 0;
  std::uint32_t Time = 0;  // packed DOS date (high word) and time (low word)
  std::int32_t Size = 0;
  BoundedString<12> Name;  // 8.3 form, e.g. PROGRAMS.OLD
};

// A directory search in progress; Found is the entry last delivered.
struct SearchRec {
  FoundEntry Found;
  int slot = -1;  // the machine's search state behind this search
};

// Starts a search for pattern (wildcards ? and *, optional drive and
// directory) with attr_mask; fills rec.Found and returns 0, or a DOS error
// (kDosNoMoreFiles at the end, another code when the directory cannot be read).
int FindFirst(std::string_view pattern, std::uint8_t attr_mask, SearchRec& rec);

// Delivers the next entry of the search into rec.Found; 0 or a DOS error.
int FindNext(SearchRec& rec);

// Ends a search early and releases its state (optional after an error status).
void FindClose(SearchRec& rec);

// The files delivered so far whose data lies on sectors their disk image
// marks bad or missing: lines for the closing message (each starting
// "vorn: "), empty when there were none.
std::string DamagedFilesMessage();

// The current directory of the current drive: "X:\PATH" (at most 67 characters).
BoundedString<79> GetCurrentDirectory();

// Changes the current directory, first the current drive when path starts with
// "X:". Returns 0, or a DOS error with drive and directories unchanged.
int ChangeDirectory(std::string_view path);

// The host path dos_path names, for messages: the drive's host directory
// with the host names of the steps that exist, then the rest as given (in
// UTF-8); dos_path itself when its drive has no volume. Control bytes are
// shown as \xNN, as EscapeControls shows them.
std::string HostPathForMessage(std::string_view dos_path);

// Whether dos_path lies on a drive that is a host directory (not a disk
// image), so a deeper part of it can be given with --drive.
bool IsOnHostDirectory(std::string_view dos_path);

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
BoundedString<255> ParamStr(int index);

}  // namespace platform
