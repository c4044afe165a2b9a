/*
 * The manifest's records as text: CSV rows and DAT elements from the
 * record's disks and entries, with no state and no threads.
 */
#include "platform/manifest/manifest_text.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/text/content_sums.h"
#include "platform/text/cp437.h"
#include "platform/text/csv_text.h"
#include "platform/text/date_text.h"
#include "platform/text/utf8_text.h"
#include "platform/text/xml_text.h"

namespace platform {

namespace {

constexpr std::string_view kProgram = "VORN 5.0";
constexpr std::string_view kIncompleteGame = "(incomplete manifest)";

// The texts before each sum: CSV columns, DAT attributes.
constexpr SumsTexts kCsvSums = {"", ",", ","};
constexpr SumsTexts kDatSums = {" crc=\"", "\" md5=\"", "\" sha1=\""};

using Fields = std::array<std::string_view, kColumnCount>;
using MemberFields = std::array<std::string_view, kMemberColumnCount>;

template <std::size_t N>
std::string_view& At(std::array<std::string_view, N>& fields, Column column) {
  return fields[static_cast<std::size_t>(column)];
}

// A number in a small buffer of the caller's.
template <std::size_t N>
std::string_view Decimal(std::array<char, N>& buffer, std::uint64_t value) {
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

// Printable ASCII (the same in code page 437 and UTF-8) but for the bytes
// given, byte by byte.
constexpr std::array<bool, 256> PlainBytesBut(std::string_view special) {
  std::array<bool, 256> plain{};
  for (int ch = 0x20; ch <= 0x7E; ++ch)
    plain[static_cast<std::size_t>(ch)] = special.find(static_cast<char>(ch)) == special.npos;
  return plain;
}

constexpr std::array<bool, 256> kPlainCsv = PlainBytesBut(",\"");
constexpr std::array<bool, 256> kPlainXml = PlainBytesBut("&<>\"'");

bool AllPlain(std::string_view bytes, const std::array<bool, 256>& plain) {
  for (const char ch : bytes) {
    if (!plain[static_cast<unsigned char>(ch)])
      return false;
  }
  return true;
}

// Whether bytes go into a field as they stand: printable ASCII with nothing
// a field must quote.
bool IsPlainField(std::string_view bytes) {
  return AllPlain(bytes, kPlainCsv);
}

// The same for an XML attribute's value.
bool IsPlainXml(std::string_view bytes) {
  return AllPlain(bytes, kPlainXml);
}

void AppendDecimal(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendXmlEscaped(out, value);
  out += '"';
}
// A <game> opened under name, with its description.
void AppendGameHead(std::string& out, std::string_view name, std::string_view description) {
  out += "\t<game";
  AppendAttribute(out, "name", name);
  out += ">\n\t\t<description>";
  AppendXmlEscaped(out, description);
  out += "</description>\n";
}

}  // namespace

std::string ManifestCsvHeader() {
  std::string out;
  Fields fields;
  for (std::size_t i = 0; i < kColumnCount; ++i)
    fields[i] = kColumnNames[i];
  AppendCsvRow(out, fields);
  return out;
}

void AppendManifestCsvDisk(std::string& out, const DiskRecord& disk) {
  const VolumeIdentity& identity = disk.identity;
  const std::string name = DiskNameText(disk.name);
  const std::string image = Utf8OrReplacement(RecordImageName(disk));
  const std::string label = Cp437ToUtf8(identity.label);
  const std::string serial = identity.serial ? SerialText(*identity.serial) : std::string();
  const std::string oem = Cp437ToUtf8(identity.oem_name);
  const std::string file_system = Utf8OrReplacement(identity.file_system);
  const std::string format = Utf8OrReplacement(identity.format);
  const std::string problem =
      Utf8OrReplacement(disk.problem.empty() && !disk.damage.empty() ? "damaged: " + disk.damage
                                                                      : disk.problem);
  std::array<char, 24> free_bytes;
  Fields fields{};
  At(fields, Column::Record) = kDiskRecord;
  At(fields, Column::Disk) = name;
  At(fields, Column::ImageFile) = image;
  At(fields, Column::Label) = label;
  At(fields, Column::Serial) = serial;
  At(fields, Column::OemName) = oem;
  At(fields, Column::FileSystem) = file_system;
  At(fields, Column::Format) = format;
  At(fields, Column::FreeBytes) = Decimal(free_bytes, identity.free_bytes);
  At(fields, Column::ImageSha256) = disk.image_sha256;
  At(fields, Column::Reason) = problem;
  AppendCsvRow(out, fields);
}

std::string ManifestCsvEntryPrefix(const DiskRecord& disk) {
  std::string prefix(kEntryRecord);
  prefix += ',';
  AppendCsvField(prefix, DiskNameText(disk.name));
  prefix += ',';
  AppendCsvField(prefix, Utf8OrReplacement(RecordImageName(disk)));
  prefix += ',';
  return prefix;
}

// A field of code page 437 bytes; plain ones go in as they stand.
void AppendCp437CsvField(std::string& out, std::string_view bytes) {
  if (IsPlainField(bytes)) {
    out += bytes;
    return;
  }
  thread_local std::string scratch;
  scratch.clear();
  AppendCp437AsUtf8(scratch, bytes);
  AppendCsvField(out, scratch);
}

void AppendManifestCsvDirectoryPrefix(std::string& out, std::string_view prefix,
                                      std::string_view directory) {
  out += prefix;
  AppendCp437CsvField(out, directory);
  out += ',';
}

void AppendManifestCsvEntryAfter(std::string& out, std::string_view directory_prefix,
                                 const EntryRecord& entry) {
  out += directory_prefix;
  AppendCp437CsvField(out, entry.entry.Name.View());
  out += ',';
  const std::string_view long_name = entry.details.long_name;
  if (IsPlainField(long_name))
    out += long_name;
  else
    AppendCsvField(out, Utf8OrReplacement(long_name));
  // The columns from the size to the first cluster, made in place.
  const std::string_view state = EntryStateText(entry.state);
  constexpr std::size_t kSizeChars = 20;     // of a 64-bit number: a host file may pass 4 GB
  constexpr std::size_t kClusterChars = 10;  // of a 32-bit one
  char columns[6 + kSizeChars + kClusterChars + kIsoDateTimeChars + kAttributeChars + 16];
  char* at = columns;
  char* const end = columns + sizeof columns;
  *at++ = ',';
  at = std::to_chars(at, end, entry.entry.Size).ptr;
  *at++ = ',';
  at = PutIsoDateTime(at, DosDateTimeParts(entry.entry.Time));
  *at++ = ',';
  at = PutAttributeText(at, entry.entry.Attr);
  *at++ = ',';
  at = std::copy(state.begin(), state.begin() + std::min(state.size(), std::size_t{16}), at);
  *at++ = ',';
  if (entry.details.first_cluster)
    at = std::to_chars(at, end, *entry.details.first_cluster).ptr;
  *at++ = ',';
  out.append(columns, static_cast<std::size_t>(at - columns));
  if (entry.sums) {
    AppendSumsText(out, *entry.sums, kCsvSums);
    // The disk's columns are the disk row's.
    out += ",,,,,,,,";
  } else {
    out += ",,,,,,,,,,";
  }
  if (!entry.reason.empty())
    AppendCsvField(out, Utf8OrReplacement(entry.reason));
  out += "\r\n";
}

void AppendManifestCsvEntry(std::string& out, std::string_view prefix, const EntryRecord& entry) {
  std::string directory_prefix;
  AppendManifestCsvDirectoryPrefix(directory_prefix, prefix, entry.directory);
  AppendManifestCsvEntryAfter(out, directory_prefix, entry);
}

std::string ManifestCsvEnd(bool complete) {
  std::string out;
  Fields fields{};
  At(fields, Column::Record) = kEndRecord;
  At(fields, Column::State) = complete ? kComplete : kIncomplete;
  if (!complete)
    At(fields, Column::Reason) = kIncompleteReason;
  AppendCsvRow(out, fields);
  return out;
}

std::string ManifestDatHead(std::time_t created) {
  const DateTimeParts moment = LocalDateTimeParts(created);
  const std::string stamp = IsoDateTime(moment);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n"
      "\t<header>\n";
  out += "\t\t<name>" + std::string(kDatName) + "</name>\n";
  out +=
      "\t\t<description>" + std::string(kProgram) + " catalogue of " + stamp + "</description>\n";
  out += "\t\t<version>" + stamp + "</version>\n";
  out += "\t\t<date>" + IsoDate(moment) + "</date>\n";
  out += "\t\t<author>" + std::string(kProgram) + "</author>\n";
  out += "\t</header>\n";
  return out;
}

void AppendManifestDatGame(std::string& out, std::string_view game_name, const DiskRecord& disk) {
  out += "\t<game";
  AppendAttribute(out, "name", game_name);
  out += ">\n";
  if (!disk.identity.image_file.empty()) {
    out += "\t\t<comment>";
    out += kDatImageFileComment;
    AppendXmlEscaped(out, Utf8OrReplacement(disk.identity.image_file));
    out += "</comment>\n";
  }
  if (!disk.image_sha256.empty()) {
    out += "\t\t<comment>";
    out += kDatImageSha256Comment;
    out += disk.image_sha256;
    out += "</comment>\n";
  }
  out += "\t\t<description>";
  AppendXmlEscaped(out, DiskNameText(disk.name));
  out += "</description>\n";
}

void AppendManifestDatRom(std::string& out, const EntryRecord& entry, std::string_view rom_name) {
  if ((entry.entry.Attr & kAttrDirectory) != 0 || entry.state == EntryState::Deleted ||
      entry.state == EntryState::Skipped)
    return;
  out += "\t\t<rom name=\"";
  if (IsPlainXml(rom_name))
    out += rom_name;
  else
    AppendXmlEscaped(out, rom_name);
  out += "\" size=\"";
  AppendDecimal(out, entry.entry.Size);
  out += '"';
  if (entry.sums) {
    AppendSumsText(out, *entry.sums, kDatSums);
    out += '"';
  } else if (entry.state == EntryState::Damaged || entry.state == EntryState::NotRead) {
    out += " status=\"nodump\"";
  }
  out += " date=\"";
  AppendIsoDateTime(out, DosDateTimeParts(entry.entry.Time));
  out += "\"/>\n";
}

std::string ManifestDatEnd(bool complete) {
  std::string out;
  if (!complete) {
    AppendGameHead(out, kIncompleteGame, kIncompleteReason);
    out += kManifestDatGameEnd;
  }
  out += "\t<!-- end: ";
  out += complete ? kComplete : kIncomplete;
  out += " -->\n</datafile>\n";
  return out;
}

void AppendManifestCsvMember(std::string& out, std::string_view prefix,
                             const MemberRecord& member) {
  std::string member_prefix(kMemberRecord);
  member_prefix += prefix.substr(std::min(prefix.find(','), prefix.size()));
  const std::string directory = MemberArchiveText(member.archive);
  const std::string name = MemberNameText(member.name);
  const std::string reason = Utf8OrReplacement(member.reason);
  const std::string method = Utf8OrReplacement(member.method);
  std::array<char, 24> size;
  const std::string date = member.dos_date_time == 0 ? std::string() : IsoDateTime(DosDateTimeParts(member.dos_date_time));
  const std::string crc32 = member.sums ? Crc32Text(member.sums->crc32) : std::string();
  const std::string md5 = member.sums ? HexText(member.sums->md5) : std::string();
  const std::string sha1 = member.sums ? HexText(member.sums->sha1) : std::string();
  MemberFields fields{};
  At(fields, Column::Directory) = directory;
  At(fields, Column::Name) = name;
  At(fields, Column::Size) = Decimal(size, member.bytes);
  At(fields, Column::Date) = date;
  At(fields, Column::Attributes) = member.directory ? std::string_view("....D") : std::string_view();
  At(fields, Column::State) = EntryStateText(member.state);
  At(fields, Column::Crc32) = crc32;
  At(fields, Column::Md5) = md5;
  At(fields, Column::Sha1) = sha1;
  At(fields, Column::Reason) = reason;
  At(fields, Column::Method) = method;
  At(fields, Column::StoredCrc) = member.stored_crc;
  // The first three fields are the prefix's own.
  out += member_prefix;
  const std::span<const std::string_view> rest(fields.data() + 3, kMemberColumnCount - 3);
  AppendCsvRow(out, rest);
}

void AppendManifestCsvListingEnd(std::string& out, std::string_view prefix,
                                 const ArchiveRecord& listing) {
  if (listing.reason.empty())
    return;
  std::string member_prefix(kMemberRecord);
  member_prefix += prefix.substr(std::min(prefix.find(','), prefix.size()));
  const std::string directory = MemberArchiveText(listing.path);
  const std::string reason = Utf8OrReplacement("the listing ends early: " + listing.reason);
  MemberFields fields{};
  At(fields, Column::Directory) = directory;
  At(fields, Column::State) =
      EntryStateText(listing.members > 0 ? EntryState::Damaged : EntryState::NotDecoded);
  At(fields, Column::Reason) = reason;
  At(fields, Column::Method) = listing.format;
  out += member_prefix;
  const std::span<const std::string_view> rest(fields.data() + 3, kMemberColumnCount - 3);
  AppendCsvRow(out, rest);
}

void AppendManifestDatMemberRom(std::string& out, const MemberRecord& member,
                                std::string_view rom_name) {
  if (member.directory)
    return;
  out += "\t\t<rom";
  AppendAttribute(out, "name", rom_name);
  out += " size=\"";
  AppendDecimal(out, member.bytes);
  out += '"';
  if (member.sums) {
    out += " crc=\"";
    AppendCrc32Text(out, member.sums->crc32);
    out += "\" md5=\"";
    AppendHexText(out, member.sums->md5);
    out += "\" sha1=\"";
    AppendHexText(out, member.sums->sha1);
    out += '"';
  } else {
    out += " status=\"nodump\"";
  }
  if (member.dos_date_time != 0) {
    out += " date=\"";
    AppendIsoDateTime(out, DosDateTimeParts(member.dos_date_time));
    out += '"';
  }
  out += "/>\n";
}

}  // namespace platform
