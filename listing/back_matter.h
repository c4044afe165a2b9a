/*
 * The back matter of a box's printout: the pages after the last disk's
 * totals that a binder needs, made from the record of the run. Disks: one
 * entry per disk in box order with its identity and image file. Sets: the
 * sets of disks the image names tell of, with the disks present and the
 * numbers missing (only when there is one). Index: every file name, 8.3
 * and long, in name order, with the disks and pages it is listed on, in
 * columns. Duplicates: files of the same size and SHA-256 in more than one
 * place, largest first, with the bytes their extra copies take. Archives'
 * members are in the Index (under their own names, with their archive) and
 * the Duplicates; Archives, printed only when a disk held one: each archive
 * with its members, in columns where they fit.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/record/run_record.h"
#include "platform/text/bounded_string.h"

namespace listing {

// What the back matter keeps of the record of the run: a RecordSink.
class BackMatterRecord : public platform::RecordSink {
 public:
  // A file name where it is listed: the first 12 characters of its listing
  // line ("README  .TXT"), the key of the name sort.
  struct IndexedName {
    platform::BoundedString<12> name;
    std::uint32_t disk = 0;
    std::uint32_t page = 0;
  };
  // A long name (VFAT, Rock Ridge, Joliet) where it is listed, beside its 8.3 name.
  struct LongName {
    std::string name;                        // code page 437, printable
    platform::BoundedString<12> short_name;  // as delivered: "README~1.TXT"
    std::uint32_t disk = 0;
    std::uint32_t page = 0;
  };
  // A file whose contents were summed.
  struct SummedFile {
    std::uint64_t bytes = 0;
    std::array<std::uint8_t, 32> sha256{};
    std::uint32_t disk = 0;
    std::uint32_t page = 0;
    std::string path;  // "\DIR\NAME.EXT", code page 437
  };

  // A member of an archive, under its own name (the last step of its path).
  struct IndexedMember {
    std::string name;     // code page 437, printable
    std::string archive;  // its archive's path, as MemberRecord::archive (printable)
    std::uint32_t disk = 0;
    std::uint32_t page = 0;
  };
  // An archive with its members, as listed.
  struct ListedArchive {
    struct Member {
      std::string name;  // its path inside, printable
      std::uint64_t bytes = 0;
      std::uint32_t dos_date_time = 0;
      std::string method;
      platform::EntryState state = platform::EntryState::Listed;
    };
    std::uint32_t disk = 0;
    std::uint32_t page = 0;
    std::string path;  // printable
    std::string format;
    std::vector<Member> members;
    std::string reason;  // why its listing ended early
  };

  bool WantsPages() const override { return true; }
  bool WantsContentSha256() const override { return true; }
  // Members are told apart by their SHA-256 alone.
  bool WantsMemberSums() const override { return false; }
  void DiskBegun(const platform::DiskRecord& disk) override;
  void EntryRecorded(const platform::EntryRecord& entry) override;
  void MemberRecorded(const platform::EntryRecord& archive,
                      const platform::MemberRecord& member) override;
  void ArchiveEnded(const platform::EntryRecord& archive,
                    const platform::ArchiveRecord& listing) override;
  void DiskEnded(const platform::DiskRecord& disk) override;

  // The files of disk number disk whose contents were damaged.
  std::uint32_t DamagedFiles(std::uint32_t disk) const;

  std::vector<platform::DiskRecord> disks;  // in box order
  std::string begun_problem;                // why the disk begun last could not be catalogued
  std::vector<IndexedName> names;           // in the order listed
  std::vector<LongName> long_names;         // those that differ from the 8.3 name but in case
  std::vector<SummedFile> summed;           // files of one byte or more, in the order listed
  bool contents_read = false;               // some file's contents were summed
  std::vector<std::uint32_t> damaged;       // damaged files by disk number
  std::vector<IndexedMember> indexed_members;  // in the order listed
  std::vector<ListedArchive> archives;         // each archive where it is first met
  std::vector<std::size_t> open_archives;      // of archives: those whose listing goes on

 private:
  ListedArchive& ArchiveOf(const platform::EntryRecord& archive, const std::string& path,
                           const std::string& format);
};

// The back matter of this program's run.
extern BackMatterRecord BackMatter;

// Prints the Disks, the Sets, the Index, the Duplicates and (when there
// were any) the Archives, each from a new
// page with its own header (the page title, then the section's name line, a
// legend, the column headings and their rule: 7 counted lines; the Sets
// after the Disks on their page when they start there), the page numbers
// going on, the rows in the condensed pitch, up to PrinterLine 78 a page.
void PrintBackMatter(const BackMatterRecord& record);

}  // namespace listing
