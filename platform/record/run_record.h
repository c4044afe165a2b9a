/*
 * The record of a run, kept beside the program: one DiskRecord per volume
 * catalogued and one EntryRecord per entry, handed to the sinks that want
 * them (the box's back matter, a manifest), and one MemberRecord per member
 * of each archive a file's bytes tell (and of archives inside those, to
 * three levels), after its archive's entry. The record keeper is a DOS
 * observer; it is fed the program's own state (floppy names, printed pages)
 * where only the program knows it. Texts are UTF-8 unless marked code page
 * 437.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/volume_record.h"
#include "platform/text/content_sums.h"

namespace platform {

// One volume catalogued in a run.
struct DiskRecord {
  std::uint32_t number = 0;  // 1, 2, ... in the order catalogued
  std::string name;          // the Floppy Name, or the drive and its label
  char letter = 0;
  VolumeIdentity identity;
  std::string image_sha256;      // of the image file, hexadecimal; empty for a host directory
  std::uint32_t first_page = 0;  // the page its listing starts on; 0 when nothing was printed
  std::string problem;           // why it could not be catalogued (a bad image); empty when fine
  std::string damage;            // what is wrong at the disk level when it was catalogued as far
                                 // as it reads (an image shorter than it claims); empty when whole
  std::string image_name;        // a box's image as the record names it: by its path in the box
                                 // (BoxImageName); empty otherwise
  // What its listing held, known when it ends.
  std::uint32_t files = 0;
  std::uint32_t directories = 0;  // searched, the start directory included
  std::uint64_t bytes = 0;
  std::uint32_t oldest = 0;  // packed DOS date-times of its files; 0 when none
  std::uint32_t newest = 0;
};

enum class EntryState {
  Listed,   // in the listing, contents read when asked
  Deleted,  // on the volume but deleted: only in the record
  Damaged,  // listed; its contents could not be read whole (a broken chain, a bad sector)
  NotRead,  // listed; its contents could not be read (the host's reason)
  Skipped,  // a directory listed in its parent but not entered
  NotDecoded,  // an archive's member whose method (or encryption) is not decoded: no damage
};

// One entry of a directory.
struct EntryRecord {
  std::uint32_t disk = 0;  // its DiskRecord's number
  std::string directory;   // the DOS path of its directory, "\" or "\A\B" (code page 437)
  FoundEntry entry;        // as delivered: 8.3 name (code page 437), attributes, date-time, size
  EntryDetails details;    // its long name and first cluster
  // Its details are left for the sink to find in the names its directory
  // was listed from (RecordSink::NamesListed), details being empty.
  bool details_in_names = false;
  EntryState state = EntryState::Listed;
  std::optional<ContentSums> sums;  // when its contents were read
  std::string reason;               // why it is damaged, not read or skipped
  std::uint32_t page =
      0;  // the printed page it is listed on; 0 when not printed or no sink wants pages
};

// One member of an archive on a disk, or of an archive inside one.
struct MemberRecord {
  std::uint32_t disk = 0;  // its DiskRecord's number
  // The DOS path of the archive on its disk and, for an archive inside
  // one, ">" and its path inside: "\PKGS\PKG.ZIP", "\PKGS\PKG.ZIP>INNER.ZIP"
  // (code page 437; a path inside as stored).
  std::string archive;
  std::uint32_t depth = 1;        // 1: a member of a file on the disk; 2, 3: further in
  std::string format;             // the archive's: "ZIP", "LZH", "ARC" ...
  std::string name;               // its path inside, bytes as stored ("DOCS/MANUAL.TXT")
  bool directory = false;         // a folder's own member (a ZIP's "DOCS/")
  std::uint64_t bytes = 0;        // decoded: as decoded when whole, as claimed otherwise
  std::uint32_t dos_date_time = 0;  // packed; 0 when the archive stores none
  EntryState state = EntryState::Listed;  // Listed, Damaged or NotDecoded
  std::optional<ContentSums> sums;  // of its decoded bytes, when they decoded whole and sound
  std::string method;               // "deflated", "crunched", "-lh5-" ...
  std::string stored_crc;  // the check stored beside it, lower-case hexadecimal; empty: none
  std::string reason;      // why it is damaged or not decoded
};

// An archive whose members were just recorded.
struct ArchiveRecord {
  std::uint32_t disk = 0;
  std::string path;  // as MemberRecord::archive
  std::uint32_t depth = 1;
  std::string format;
  std::uint32_t members = 0;  // listed
  std::string reason;         // why its listing ended before the archive did; empty when whole
};

class DirectoryNames;

// Takes the record as it is made.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // Whether it needs the page each entry was printed on; the keeper then
  // holds a directory's entries until its listing is done.
  virtual bool WantsPages() const { return false; }
  // Whether it needs the SHA-256 of the contents summed (the other sums are always taken).
  virtual bool WantsContentSha256() const { return false; }
  // Whether it needs the CRC32, MD5 and SHA-1 of archives' members (their
  // SHA-256 is summed as WantsContentSha256 says).
  virtual bool WantsMemberSums() const { return true; }
  // Whether it needs the entries' details (long names, first clusters).
  virtual bool WantsDetails() const { return true; }
  // Whether it can find them itself in the names a directory was listed
  // from, when the volume gives them: the keeper then looks none up.
  virtual bool FindsDetailsInNames() const { return false; }
  // The names the entries of the directory searched now were listed from,
  // before the first of them that has details_in_names; valid during the call.
  virtual void NamesListed(const DirectoryNames& /*names*/) {}
  virtual void DiskBegun(const DiskRecord& /*disk*/) {}
  // Called once a directory's entries are known (after it is printed, when it is).
  virtual void EntryRecorded(const EntryRecord& /*entry*/) {}
  // A member of the archive that archive's file is (or of one inside it),
  // after archive's own EntryRecorded and before the next entry's; the
  // members of an archive inside follow the member that holds them.
  virtual void MemberRecorded(const EntryRecord& /*archive*/, const MemberRecord& /*member*/) {}
  // The listing of an archive is done: after its members (an archive inside
  // one, after its own, before the next member of the one outside).
  virtual void ArchiveEnded(const EntryRecord& /*archive*/, const ArchiveRecord& /*listing*/) {}
  // The disk with its counts complete.
  virtual void DiskEnded(const DiskRecord& /*disk*/) {}
  // The last call: complete is false when the program ended early.
  virtual void RunEnded(bool /*complete*/) {}
};

// The image of disk as the record names it: a box's by its path in the
// box, another by its image file; empty for a host directory.
inline const std::string& RecordImageName(const DiskRecord& disk) {
  return disk.image_name.empty() ? disk.identity.image_file : disk.image_name;
}

// A volume serial as DOS shows it: 1A2B-3C4D.
std::string SerialText(std::uint32_t serial);

}  // namespace platform
