/*
 * The manifest's records as text, one function each: the CSV header, a
 * disk's row, an entry's row and the last row; a DAT's head, a disk's
 * <game>, a file's <rom> and the end. Pure: no state, no threads; the
 * writer (manifest_writer.h) sends them to the file.
 */
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/manifest/manifest_format.h"
#include "platform/record/run_record.h"

namespace platform {

// The header row: the column names.
std::string ManifestCsvHeader();
// A disk's row: its identity, free space, image sum and problem.
void AppendManifestCsvDisk(std::string& out, const DiskRecord& disk);
// What each entry row of disk begins with: "entry,DISK,IMAGE FILE,".
std::string ManifestCsvEntryPrefix(const DiskRecord& disk);
// An entry's row, after the prefix of its disk.
void AppendManifestCsvEntry(std::string& out, std::string_view prefix, const EntryRecord& entry);
// The same in two steps, for a writer of many rows: what the rows of the
// entries of directory begin with, then an entry's row after it.
void AppendManifestCsvDirectoryPrefix(std::string& out, std::string_view prefix,
                                      std::string_view directory);
void AppendManifestCsvEntryAfter(std::string& out, std::string_view directory_prefix,
                                 const EntryRecord& entry);
// The last row: complete, or incomplete with the reason.
std::string ManifestCsvEnd(bool complete);

// The XML declaration, the DOCTYPE and the header, stamped with created.
std::string ManifestDatHead(std::time_t created);
// A <game> opened for disk under game_name (unique in the file): its
// image file and the image's SHA-256 in comments, its name as the description.
void AppendManifestDatGame(std::string& out, std::string_view game_name, const DiskRecord& disk);
// The <rom> of a file named rom_name (UTF-8, CopiedPaths); nothing for a
// directory, a deleted entry or one skipped.
void AppendManifestDatRom(std::string& out, const EntryRecord& entry, std::string_view rom_name);
// A member's row: "member,DISK,IMAGE FILE," (the disk's, from its entry
// prefix), its archive's path as the directory, its columns, its method and
// stored check.
void AppendManifestCsvMember(std::string& out, std::string_view prefix, const MemberRecord& member);
// The row of an archive whose listing ended early (none when it did not):
// a member row without a name, the reason after "the listing ends early: ".
void AppendManifestCsvListingEnd(std::string& out, std::string_view prefix,
                                 const ArchiveRecord& listing);
// The <rom> of a member named rom_name (AppendMemberRomName); nothing for a
// folder's own member.
void AppendManifestDatMemberRom(std::string& out, const MemberRecord& member,
                                std::string_view rom_name);
inline constexpr std::string_view kManifestDatGameEnd = "\t</game>\n";
// The end of the file, after its last game; an incomplete one says so first.
std::string ManifestDatEnd(bool complete);

}  // namespace platform
