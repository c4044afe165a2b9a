/*
 * The record keeper: a DOS observer that turns the walk's searches into the
 * record of a run. The program tells it where a disk begins and ends (it
 * alone knows the Floppy Name and the pages printed); the keeper reads each
 * listed file's contents once to sum them (always on a disk image, on a
 * host directory only with --hash), sums the image file itself, and hands
 * every record to the sinks attached. A file read whose bytes tell an
 * archive has its members read too (archive_members.h), each handed on
 * after the file's own record. With no sink attached it watches
 * nothing and costs nothing.
 *
 * A walk's search is one for "*.*" with every attribute (63); each entry it
 * delivers but "." and ".." and the volume label is a listed entry, as the
 * walk lists them. Each entry is handed on as it is delivered, or, when a
 * sink wants the pages they were printed on, a directory's entries
 * once its listing is done: when the next walk search starts or the disk
 * ends. A directory's deleted entries follow its listed ones.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/record/run_record.h"

namespace platform {

// Attaches sink (which must outlive its use) to the record of the run; the
// keeper starts watching the DOS side with the first. A sink attached after
// a disk has begun is told of the disks that begin after it.
void AddRecordSink(RecordSink* sink);

// Whether a record of the run is being kept (a sink is attached).
bool KeepingRecord();

// Fills in the printed page of each entry of the directory whose listing
// just ended (0 when it was not printed), for the sinks that want pages.
using RecordPageSource = std::function<void(std::span<EntryRecord> entries)>;
void SetRecordPageSource(RecordPageSource source);
// Whether the record asks for the pages its entries are printed on: a page
// source is set and a sink wants them.
bool RecordingPages();

// The program begins cataloguing the volume in the current drive under name
// (the Floppy Name, or the drive and its label). problem says why it cannot
// be catalogued when the program knows it; a disk image that could not be
// opened says so itself.
void RecordDiskBegun(const std::string& name, const std::string& problem = {});

// The disk's catalogue is done; first_page is the page the disk's printout
// starts on when none of its entries was printed (0 when nothing was).
void RecordDiskEnded(std::uint32_t first_page);

// The run of the program is over: the sinks' last call, once; complete is
// false when it ended early (a disk still open is ended first).
void RecordRunEnded(bool complete);

// What the record found wrong, for the closing message: disks that could
// not be catalogued and files that could not be read. (A file damaged on
// its disk image is among the DOS side's DamagedFiles.)
struct RecordProblem {
  std::string where;  // a host path for messages (UTF-8, controls escaped)
  std::string what;   // the reason
};
struct RecordProblems {
  std::vector<RecordProblem> disks;        // every one
  std::vector<RecordProblem> damaged_disks;  // catalogued as far as they read, every one
  std::uint32_t unread_files = 0;          // could not be opened or read (the host's reason)
  std::vector<RecordProblem> first_files;  // the first few of those files
};
const RecordProblems& RecordedProblems();

// The record's settings.
struct RecordConfig {
  bool hash_contents = false;  // --hash: host files' contents are read for their sums
  // The members of archives are read with the contents (--no-members: not).
  bool read_members = true;
};

// Forgets every sink, the page source and all that was recorded, and stops
// watching; the machine's reset calls it with the run's settings.
void ResetRecordKeeper(const RecordConfig& config);

}  // namespace platform
