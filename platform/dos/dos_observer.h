/*
 * An observer the host may attach to the DOS side. It is told of every
 * directory search the program makes and of every entry handed over, with
 * the drive and directory behind it, so that a record of a run (a box's
 * index, a manifest) can be kept while the program's own steps stay as
 * they are. It sees, it never changes what is delivered.
 */
#pragma once

#include "platform/dos/dos.h"
#include "platform/dos/drive.h"

namespace platform {

// Where a search looks: the drive letter, its volume, the directory and its
// path from the root. Valid for the length of one call.
struct SearchPlace {
  char letter = 0;
  Drive* volume = nullptr;
  const Directory* directory = nullptr;
  const VolumePath* path = nullptr;
  bool walk = false;  // the search is the walk's own (SearchRec::walk)
};

class DosObserver {
 public:
  virtual ~DosObserver() = default;

  // A search of place has begun with pattern and attr_mask; entries follow.
  virtual void SearchStarted(const SearchPlace& /*place*/, std::string_view /*pattern*/,
                             std::uint8_t /*attr_mask*/) {}

  // entry was handed to the program by FindFirst or FindNext.
  virtual void EntryDelivered(const SearchPlace& /*place*/, const FoundEntry& /*entry*/) {}

  // The search of place ended with status: kDosNoMoreFiles after its last
  // entry, or the error that ended it (a directory that could not be read).
  // A search the program closes early, or starts again, ends with kDosOk.
  virtual void SearchEnded(const SearchPlace& /*place*/, int /*status*/) {}
};

// Attaches observer to the DOS side (null detaches); it must outlive its use.
void SetDosObserver(DosObserver* observer);

// Notes that the contents of the file named dos_name in place cannot be
// read whole, for reason, among the damaged files (DamagedFiles).
void NoteDamagedFile(const SearchPlace& place, std::string_view dos_name,
                     const std::string& reason);

}  // namespace platform
