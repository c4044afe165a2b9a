/*
 * The run loop's and the walk's own state: the saved screen, the start
 * directory, the run counters, the table of pending directories, and the
 * directories the program's runs could not catalogue. One program-wide
 * instance.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/bounded_string.h"
#include "run/pending_dirs.h"

namespace run {

using platform::BoundedString;

// Why a directory listed in its parent was not catalogued itself.
enum class MissedReason {
  TooDeep,       // its DOS path passes 64 characters
  NotEntered,    // gone or renamed since it was listed (damaged, on a disk image)
  NotRead,       // entered, but its search failed: what came before the failure is listed
  ListedBefore,  // the same directory as one listed already (cross-linked) or on its way (a loop)
};

struct MissedDirectory {
  MissedReason reason;
  std::string host_path;          // for the message; kept for the first few only
  bool on_host_directory = true;  // false on a disk image, which --drive cannot map deeper
  int status = 0;                 // NotRead: the DOS error that ended its search
  std::string dos_path = {};      // as the walk names it
  // NotEntered, NotRead: the system's reason the host gave ("Too many open
  // files"); empty when it gave none, as for a directory gone.
  std::string host_reason = {};
};

// Every directory the runs of this program could not catalogue; kept from
// one run to the next for the message at the end.
struct MissedDirectories {
  std::uint32_t TooDeep = 0;
  std::uint32_t NotEntered = 0;
  std::uint32_t NotRead = 0;
  std::vector<MissedDirectory> First;  // the first few of each reason, for the message
  std::uint32_t OnPaper = 0;           // how many of them the printout lists
  std::uint32_t ListedBefore = 0;
};

struct RunState {
  std::uint16_t SavedTextMode = 3;
  std::uint8_t SavedTextAttr = 0x07;
  BoundedString<79> StartDir;
  std::uint32_t TotalFiles = 0;
  std::uint32_t TotalHidden = 0;
  std::uint32_t TotalDirs = 0;  // directories listed in the run, and the start directory
  PendingDirTable DirList;      // 1..DirCount(), sorted once a scan has ended
  MissedDirectories Missed;
  std::vector<MissedDirectory> MissedInRun;  // every one of the run in progress, for its printout
  // The DOS side's count of damaged-file notes when the run began: the
  // damaged files noted since are the run's, for its printout.
  std::uint64_t DamageNotesAtStart = 0;
  int ScanError = 0;  // the DOS error that ended the last scan early; 0 when it read to the end

  // The number of pending directories.
  std::uint32_t DirCount() const { return static_cast<std::uint32_t>(DirList.Count()); }
};

extern RunState Run;

}  // namespace run
