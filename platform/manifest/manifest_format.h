/*
 * The manifest of a run and its two forms: CSV (a header row, one row per
 * disk, one per entry, and a last row saying whether the run was complete)
 * or a Logiqx DAT file (one game per disk, one rom per file). What writer
 * and reader share: the columns, the state and attribute texts.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/record/run_record.h"

namespace platform {

enum class ManifestFormat { Csv, Dat };

// The manifest's settings: --manifest FILE (absolute; empty: none) and
// --manifest-format (unset: what FILE's name suggests); --verify MANIFEST
// and --verify-report FILE (absolute; empty: none).
struct ManifestConfig {
  std::string manifest;
  std::optional<ManifestFormat> manifest_format;
  std::string verify;
  std::string verify_report;
};

// The format a manifest's file name suggests: DAT for a name ending in
// ".dat" (any case), CSV for any other.
ManifestFormat ManifestFormatForName(std::string_view path);

// The CSV manifest's columns, in order.
enum class Column : std::size_t {
  Record,  // "disk", "entry" or "end"
  Disk,
  ImageFile,
  Directory,
  Name,
  LongName,
  Size,
  Date,
  Attributes,
  State,
  FirstCluster,
  Crc32,
  Md5,
  Sha1,
  Label,
  Serial,
  OemName,
  FileSystem,
  Format,
  FreeBytes,
  ImageSha256,
  Reason,
  Count,
  // A member row's own, after the others: its method and its stored check.
  Method = Count,
  StoredCrc,
  MemberCount
};
inline constexpr std::size_t kColumnCount = static_cast<std::size_t>(Column::Count);
inline constexpr std::array<std::string_view, kColumnCount> kColumnNames = {
    "record", "disk",       "image file",   "directory", "name",          "long name",
    "size",   "date",       "attributes",   "state",     "first cluster", "crc32",
    "md5",    "sha1",       "label",        "serial",    "oem name",      "file system",
    "format", "free bytes", "image sha256", "reason"};
// A member row has two columns more than the header names, so a reader of
// the columns before finds them all where they were.
inline constexpr std::size_t kMemberColumnCount = static_cast<std::size_t>(Column::MemberCount);

inline constexpr std::string_view kDiskRecord = "disk";
inline constexpr std::string_view kEntryRecord = "entry";
inline constexpr std::string_view kMemberRecord = "member";
inline constexpr std::string_view kEndRecord = "end";
inline constexpr std::string_view kComplete = "complete";
inline constexpr std::string_view kIncomplete = "incomplete";
inline constexpr std::string_view kIncompleteReason =
    "the run ended early: disks and entries after this point are missing";

// The DAT header's name, which marks a DAT file as one VORN wrote.
inline constexpr std::string_view kDatName = "VORN manifest";

// What the comments of a DAT's game begin with that hold its image file
// and the image's SHA-256.
inline constexpr std::string_view kDatImageFileComment = "image file: ";
inline constexpr std::string_view kDatImageSha256Comment = "image sha256: ";

// "listed", "deleted", "damaged", "not read", "skipped", "not decoded".
std::string_view EntryStateText(EntryState state);
std::optional<EntryState> EntryStateFromText(std::string_view text);

// The attribute flags as five letters R H S A D, "." for each flag clear:
// "R..A." for a read-only archived file, "....D" for a directory.
std::string AttributeText(std::uint8_t attributes);
void AppendAttributeText(std::string& out, std::uint8_t attributes);
inline constexpr std::size_t kAttributeChars = 5;
// The same written at at (kAttributeChars bytes); the end.
char* PutAttributeText(char* at, std::uint8_t attributes);
std::optional<std::uint8_t> AttributesFromText(std::string_view text);

// A disk's name as UTF-8: a name that is not UTF-8 is taken as code page 437
// (a Floppy Name as typed, a volume label).
std::string DiskNameText(std::string_view name);

// The path of an entry from its volume's root: "\DOCS" and "README.TXT" give
// "\DOCS\README.TXT", "\" and "A.TXT" give "\A.TXT".
std::string EntryPath(std::string_view directory, std::string_view name);

// A member's archive path (MemberRecord::archive) as UTF-8: its DOS path
// from code page 437, the paths inside as UTF-8 where they are that.
std::string MemberArchiveText(std::string_view archive);
// A member's own path inside as UTF-8 (as a disk's name: code page 437
// where it is not UTF-8).
std::string MemberNameText(std::string_view name);
// The rom name of a member in a DAT: the rom name of its archive's file,
// then each path inside with "\" between its steps
// ("PKGS\PKG.ZIP\DOCS\MANUAL.TXT"); a step that is "." or "..", a drive or empty is written "_"
// so a rom manager never puts a file outside its set.
void AppendMemberRomName(std::string& out, std::string_view archive_rom, const MemberRecord& member);

// A DAT game's name for disk: its image file's name without extension and
// compressor's suffix ("games1" for /disks/games1.img.gz; "set - disk1" for
// disk1.img inside set.zip, named "set.zip:disk1.img"; "hd - partition 2"
// for "hd.img@2"), or the disk's name when it has no image file. Never a
// "/" or "\" (rom managers take them as folders): each is "-".
std::string DatGameName(const DiskRecord& disk);

// The host file an image file's name names: "dir/set.zip" for
// "dir/set.zip:disk1.img" (an image inside an archive), "hd.img" for
// "hd.img@2" (a partition), the name itself for a plain image file.
std::string_view ImageHostFile(std::string_view image_file);

// The paths of a disk's entries as a copy of it has them (mcopy -s, a
// copy made under Windows): each directory and file by its long name where
// it has one, from the root, separated by "\" as DAT files separate a set's
// folders ("Docs\Read me.txt"); UTF-8. Fed a disk's entries in the order
// the walk records them, each directory before what it holds.
class CopiedPaths {
 public:
  // Forgets the directories of the disk before.
  void Clear() { directories_.clear(); }
  // Appends the path of entry to out; a directory's is kept for the
  // entries in it.
  void AppendPathOf(std::string& out, const EntryRecord& entry);

 private:
  // A directory's DOS path ("\DOCS", code page 437) and its path in a copy.
  std::unordered_map<std::string, std::string> directories_;
};

}  // namespace platform
