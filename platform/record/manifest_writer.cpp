/*
 * The manifest's records as CSV rows and DAT elements, and the writer that
 * sends each to the staged file as soon as the record keeper hands it over.
 */
#include "platform/record/manifest_writer.h"

#include <array>
#include <charconv>

#include "platform/cp437.h"
#include "platform/record/csv_text.h"
#include "platform/record/utf8_text.h"
#include "platform/record/xml_text.h"

namespace platform {

namespace {

constexpr std::string_view kProgram = "VORN 5.0";
constexpr std::string_view kIncompleteGame = "(incomplete manifest)";

// The endings an ending signal writes: after a record outside a game, and
// inside one (DAT).
constexpr std::size_t kEndingOutsideGame = 0;
constexpr std::size_t kEndingInsideGame = 1;

using Fields = std::array<std::string_view, kColumnCount>;

std::string_view& At(Fields& fields, Column column) {
  return fields[static_cast<std::size_t>(column)];
}

void AppendFields(std::string& out, const Fields& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0)
      out += ',';
    AppendCsvField(out, fields[i]);
  }
  out += "\r\n";
}

// A number in a small buffer of the caller's.
template <std::size_t N>
std::string_view Decimal(std::array<char, N>& buffer, std::uint64_t value) {
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

std::string LocalIsoTime(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendXmlEscaped(out, value);
  out += '"';
}

// A path from the disk's root as a DAT rom is named: "DOCS\README.TXT".
std::string RomName(const EntryRecord& entry) {
  std::string path = Cp437ToUtf8(EntryPath(entry.directory, entry.entry.Name.View()));
  return path.substr(1);
}

}  // namespace

std::string ManifestCsvHeader() {
  std::string out;
  Fields fields;
  for (std::size_t i = 0; i < kColumnCount; ++i)
    fields[i] = kColumnNames[i];
  AppendFields(out, fields);
  return out;
}

void AppendManifestCsvDisk(std::string& out, const DiskRecord& disk) {
  const VolumeIdentity& identity = disk.identity;
  const std::string name = DiskNameText(disk.name);
  const std::string image = Utf8OrReplacement(identity.image_file);
  const std::string label = Cp437ToUtf8(identity.label);
  const std::string serial = identity.serial ? SerialText(*identity.serial) : std::string();
  const std::string oem = Cp437ToUtf8(identity.oem_name);
  const std::string file_system = Utf8OrReplacement(identity.file_system);
  const std::string format = Utf8OrReplacement(identity.format);
  const std::string problem = Utf8OrReplacement(disk.problem);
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
  AppendFields(out, fields);
}

void AppendManifestCsvEntry(std::string& out, const DiskRecord& disk, const EntryRecord& entry) {
  const std::string name = DiskNameText(disk.name);
  const std::string image = Utf8OrReplacement(disk.identity.image_file);
  const std::string directory = Cp437ToUtf8(entry.directory);
  const std::string entry_name = Cp437ToUtf8(entry.entry.Name.View());
  const std::string long_name = Utf8OrReplacement(entry.details.long_name);
  const std::string date = IsoDateTime(entry.entry.Time);
  const std::string attributes = AttributeText(entry.entry.Attr);
  const std::string reason = Utf8OrReplacement(entry.reason);
  std::array<char, 24> size;
  std::array<char, 24> cluster;
  std::string crc32, md5, sha1;
  if (entry.sums) {
    crc32 = Crc32Text(entry.sums->crc32);
    md5 = HexText(entry.sums->md5);
    sha1 = HexText(entry.sums->sha1);
  }
  Fields fields{};
  At(fields, Column::Record) = kEntryRecord;
  At(fields, Column::Disk) = name;
  At(fields, Column::ImageFile) = image;
  At(fields, Column::Directory) = directory;
  At(fields, Column::Name) = entry_name;
  At(fields, Column::LongName) = long_name;
  At(fields, Column::Size) =
      Decimal(size, static_cast<std::uint64_t>(static_cast<std::uint32_t>(entry.entry.Size)));
  At(fields, Column::Date) = date;
  At(fields, Column::Attributes) = attributes;
  At(fields, Column::State) = EntryStateText(entry.state);
  if (entry.details.first_cluster)
    At(fields, Column::FirstCluster) = Decimal(cluster, *entry.details.first_cluster);
  At(fields, Column::Crc32) = crc32;
  At(fields, Column::Md5) = md5;
  At(fields, Column::Sha1) = sha1;
  At(fields, Column::Reason) = reason;
  AppendFields(out, fields);
}

std::string ManifestCsvEnd(bool complete) {
  std::string out;
  Fields fields{};
  At(fields, Column::Record) = kEndRecord;
  At(fields, Column::State) = complete ? kComplete : kIncomplete;
  if (!complete)
    At(fields, Column::Reason) = kIncompleteReason;
  AppendFields(out, fields);
  return out;
}

std::string ManifestDatHead(std::time_t created) {
  const std::string stamp = LocalIsoTime(created);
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
  out += "\t\t<date>" + stamp.substr(0, 10) + "</date>\n";
  out += "\t\t<author>" + std::string(kProgram) + "</author>\n";
  out += "\t</header>\n";
  return out;
}

void AppendManifestDatGame(std::string& out, std::string_view game_name, const DiskRecord& disk) {
  out += "\t<game";
  AppendAttribute(out, "name", game_name);
  out += ">\n\t\t<description>";
  AppendXmlEscaped(out, DiskNameText(disk.name));
  out += "</description>\n";
}

void AppendManifestDatRom(std::string& out, const EntryRecord& entry) {
  if ((entry.entry.Attr & kAttrDirectory) != 0 || entry.state == EntryState::Deleted ||
      entry.state == EntryState::Skipped)
    return;
  std::array<char, 24> size;
  out += "\t\t<rom";
  AppendAttribute(out, "name", RomName(entry));
  AppendAttribute(out, "size", Decimal(size, static_cast<std::uint32_t>(entry.entry.Size)));
  if (entry.sums) {
    AppendAttribute(out, "crc", Crc32Text(entry.sums->crc32));
    AppendAttribute(out, "md5", HexText(entry.sums->md5));
    AppendAttribute(out, "sha1", HexText(entry.sums->sha1));
  } else if (entry.state == EntryState::Damaged || entry.state == EntryState::NotRead) {
    AppendAttribute(out, "status", "nodump");
  }
  AppendAttribute(out, "date", IsoDateTime(entry.entry.Time));
  out += "/>\n";
}

std::string ManifestDatEnd(bool complete) {
  std::string out;
  if (!complete) {
    out += "\t<game";
    AppendAttribute(out, "name", kIncompleteGame);
    out += ">\n\t\t<description>";
    AppendXmlEscaped(out, kIncompleteReason);
    out += "</description>\n";
    out += kManifestDatGameEnd;
  }
  out += "\t<!-- end: ";
  out += complete ? kComplete : kIncomplete;
  out += " -->\n</datafile>\n";
  return out;
}

ManifestWriter::ManifestWriter(std::string path, ManifestFormat format, std::time_t created)
    : file_(std::move(path)), format_(format), created_(created) {}

bool ManifestWriter::Open() {
  if (!file_.Open())
    return false;
  if (format_ == ManifestFormat::Csv) {
    file_.Arm({ManifestCsvEnd(false), ManifestCsvEnd(false), {}, {}});
    file_.Write(ManifestCsvHeader(), kEndingOutsideGame);
  } else {
    file_.Arm(
        {ManifestDatEnd(false), std::string(kManifestDatGameEnd) + ManifestDatEnd(false), {}, {}});
    file_.Write(ManifestDatHead(created_), kEndingOutsideGame);
  }
  return !file_.Failed();
}

void ManifestWriter::Write(const std::string& record) {
  file_.Write(record, game_open_ ? kEndingInsideGame : kEndingOutsideGame);
}

void ManifestWriter::DiskBegun(const DiskRecord& disk) {
  if (ended_)
    return;
  disk_ = disk;
  record_.clear();
  if (format_ == ManifestFormat::Csv) {
    AppendManifestCsvDisk(record_, disk);
    Write(record_);
    return;
  }
  if (game_open_) {
    game_open_ = false;
    Write(std::string(kManifestDatGameEnd));
  }
  const std::string base =
      disk.name.empty() ? "disk " + std::to_string(disk.number) : DiskNameText(disk.name);
  std::string game_name = base;
  for (int n = 2; !game_names_.insert(game_name).second; ++n)
    game_name = base + " (" + std::to_string(n) + ")";
  AppendManifestDatGame(record_, game_name, disk);
  game_open_ = true;
  Write(record_);
}

void ManifestWriter::EntryRecorded(const EntryRecord& entry) {
  if (ended_)
    return;
  record_.clear();
  if (format_ == ManifestFormat::Csv)
    AppendManifestCsvEntry(record_, disk_, entry);
  else if (game_open_)
    AppendManifestDatRom(record_, entry);
  if (!record_.empty())
    Write(record_);
}

void ManifestWriter::DiskEnded(const DiskRecord& /*disk*/) {
  if (ended_)
    return;
  if (format_ == ManifestFormat::Dat && game_open_) {
    game_open_ = false;
    Write(std::string(kManifestDatGameEnd));
  }
}

void ManifestWriter::RunEnded(bool complete) {
  if (ended_)
    return;
  ended_ = true;
  complete_ = complete;
  // The last record is the writer's own: no signal adds another after it.
  file_.Disarm();
  std::string last;
  if (format_ == ManifestFormat::Dat && game_open_)
    last = kManifestDatGameEnd;
  game_open_ = false;
  last += format_ == ManifestFormat::Csv ? ManifestCsvEnd(complete) : ManifestDatEnd(complete);
  file_.Write(last);
  file_.Commit();
}

}  // namespace platform
