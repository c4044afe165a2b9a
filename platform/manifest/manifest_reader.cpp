/*
 * The manifest reader: CSV row by row, a DAT line by line, each checked
 * against what the writer writes, so a file VORN did not write, or one
 * damaged since, is refused at the first line that does not fit.
 */
#include "platform/manifest/manifest_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <unordered_map>

#include "platform/text/csv_text.h"
#include "platform/text/decimal_text.h"
#include "platform/text/utf8_text.h"
#include "platform/text/xml_text.h"

namespace platform {

namespace {

// A line (a CSV row, with the line ends in its fields) longer than this is refused.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// What the disk row of a host directory has as its file system: names there
// are unique in their directory.
constexpr std::string_view kHostFileSystem = "host";

std::string Quoted(std::string_view text) {
  constexpr std::size_t kShownChars = 40;
  std::string shown(text.substr(0, kShownChars));
  if (text.size() > kShownChars)
    shown += "...";
  return "'" + shown + "'";
}

// 1991-03-07T09:05:58, as IsoDateTime writes it.
bool IsIsoDateTime(std::string_view text) {
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  if (text.size() != kShape.size())
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kShape[i])
      return false;
  }
  return true;
}

bool IsHex(std::string_view text, std::size_t digits) {
  if (text.size() != digits)
    return false;
  for (const char ch : text) {
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')))
      return false;
  }
  return true;
}

// Checks a sum field: empty, or digits lower-case hexadecimal digits.
bool CheckSum(std::string_view name, std::string_view text, std::size_t digits,
              std::string& reason) {
  if (text.empty() || IsHex(text, digits))
    return true;
  reason = std::string(name) + " " + Quoted(text) + " is not " + std::to_string(digits) +
           " hexadecimal digits";
  return false;
}

bool CheckSize(std::string_view text, std::uint64_t& size, std::string& reason) {
  if (!ParseDecimal(text, std::numeric_limits<std::uint64_t>::max(), size)) {
    reason = "size " + Quoted(text) + " is not a number of bytes";
    return false;
  }
  return true;
}

bool CheckDate(std::string_view text, std::string& reason) {
  if (IsIsoDateTime(text))
    return true;
  reason = "date " + Quoted(text) + " is not a date and time such as 1991-03-07T09:05:58";
  return false;
}

// Where the next byte of in is read from; -1 when in cannot tell (a pipe).
std::int64_t ReadPosition(std::istream& in) {
  return static_cast<std::int64_t>(in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
}

// Adds an entry to the disk read last: kept, or only counted for an index.
void AddEntry(Manifest& manifest, ManifestEntry entry, bool keep_entries) {
  ManifestDisk& disk = manifest.disks.back();
  ++disk.rows.entries;
  ++manifest.entries;
  if (keep_entries)
    disk.entries.push_back(std::move(entry));
}

constexpr std::string_view kChangedSince = "the manifest is no longer as it was when it was read";

class CsvManifestReader {
 public:
  explicit CsvManifestReader(std::istream& in) : in_(in), csv_(in, kMaxLineBytes) {}

  // The whole manifest, or with keep_entries false its index.
  std::optional<Manifest> Read(ManifestProblem& problem, bool keep_entries) {
    Manifest manifest;
    manifest.format = ManifestFormat::Csv;
    std::vector<std::string> fields;
    bool header = true;
    bool ended = false;
    for (;;) {
      const CsvReader::Result result = csv_.Next(fields);
      if (result == CsvReader::Result::End)
        break;
      if (result == CsvReader::Result::Error)
        return Refuse(problem, csv_.Line(), csv_.Reason());
      const std::size_t line = csv_.RowLine();
      for (const std::string& field : fields) {
        if (!IsUtf8(field))
          return Refuse(problem, line, "a field that is not UTF-8");
      }
      if (header) {
        header = false;
        if (!IsHeader(fields))
          return Refuse(problem, line,
                        "not a manifest VORN wrote (its first row is not VORN's "
                        "header row)");
        continue;
      }
      if (ended)
        return Refuse(problem, line, "a row after the end row");
      const std::size_t columns =
          !fields.empty() && fields.front() == kMemberRecord ? kMemberColumnCount : kColumnCount;
      if (fields.size() != columns) {
        return Refuse(problem, line,
                      std::to_string(fields.size()) + " fields where a row has " +
                          std::to_string(columns));
      }
      const std::string& record = Field(fields, Column::Record);
      std::string reason;
      if (record == kDiskRecord) {
        ManifestDisk disk;
        disk.name = Field(fields, Column::Disk);
        disk.image_file = Field(fields, Column::ImageFile);
        disk.image_sha256 = Field(fields, Column::ImageSha256);
        if (!CheckSum("image sha256", disk.image_sha256, 64, reason))
          return Refuse(problem, line, reason);
        disk.rows.offset = ReadPosition(in_);
        manifest.disks.push_back(std::move(disk));
        paths_.clear();
        unique_paths_ = Field(fields, Column::FileSystem) == kHostFileSystem;
      } else if (record == kEntryRecord) {
        if (manifest.disks.empty())
          return Refuse(problem, line, "an entry before any disk row");
        if (Field(fields, Column::Disk) != manifest.disks.back().name) {
          return Refuse(problem, line,
                        "an entry of disk " + Quoted(Field(fields, Column::Disk)) +
                            " among the entries of disk " + Quoted(manifest.disks.back().name));
        }
        ManifestEntry entry;
        if (!ReadEntry(fields, entry, reason))
          return Refuse(problem, line, reason);
        if (!NoteUniquePath(entry, line, reason))
          return Refuse(problem, line, reason);
        AddEntry(manifest, std::move(entry), keep_entries);
      } else if (record == kMemberRecord) {
        if (manifest.disks.empty() || Field(fields, Column::Disk) != manifest.disks.back().name)
          return Refuse(problem, line, "a member row that follows no entry of its disk");
        ManifestEntry entry;
        if (!ReadMember(fields, entry, reason))
          return Refuse(problem, line, reason);
        // Without a name: the note of an archive whose listing ended early.
        if (!entry.name.empty())
          AddEntry(manifest, std::move(entry), keep_entries);
      } else if (record == kEndRecord) {
        const std::string& state = Field(fields, Column::State);
        if (state == kIncomplete) {
          return Refuse(problem, line,
                        "the manifest is incomplete: the run that wrote it ended early");
        }
        if (state != kComplete)
          return Refuse(problem, line, "an end row that is neither complete nor incomplete");
        ended = true;
      } else {
        return Refuse(
            problem, line,
            "unknown record " + Quoted(record) + " (a row is a disk, an entry or the end)");
      }
    }
    if (header)
      return Refuse(problem, 0, "the file is empty");
    if (!ended) {
      return Refuse(problem, csv_.Line(),
                    "the file ends without its end row (it was cut short or is damaged)");
    }
    return manifest;
  }

  // The entry and member rows of disk, read on from just after its disk row
  // to the next disk row or the end row; false with the reason when they
  // are not the ones the index counted.
  bool ReadDisk(const ManifestDisk& disk, std::vector<ManifestEntry>& entries,
                std::string& reason) {
    std::vector<std::string> fields;
    for (;;) {
      const CsvReader::Result result = csv_.Next(fields);
      if (result == CsvReader::Result::End)
        break;
      if (result == CsvReader::Result::Error)
        return Fail(reason, csv_.Reason());
      if (fields.empty())
        return Fail(reason, "an empty row");
      const std::string& record = fields.front();
      if (record == kDiskRecord || record == kEndRecord)
        break;
      const bool member = record == kMemberRecord;
      if ((!member && record != kEntryRecord) ||
          fields.size() != (member ? kMemberColumnCount : kColumnCount) ||
          Field(fields, Column::Disk) != disk.name)
        return Fail(reason, "a row that is not an entry of disk " + Quoted(disk.name));
      ManifestEntry entry;
      if (!(member ? ReadMember(fields, entry, reason) : ReadEntry(fields, entry, reason)))
        return false;
      if (!entry.name.empty())
        entries.push_back(std::move(entry));
    }
    if (entries.size() != disk.rows.entries)
      return Fail(reason, "disk " + Quoted(disk.name) + " has " + std::to_string(entries.size()) +
                              " entries where it had " + std::to_string(disk.rows.entries));
    return true;
  }

 private:
  static bool Fail(std::string& reason, std::string why) {
    reason = std::move(why);
    return false;
  }

  static const std::string& Field(const std::vector<std::string>& fields, Column column) {
    return fields[static_cast<std::size_t>(column)];
  }

  static bool IsHeader(const std::vector<std::string>& fields) {
    if (fields.size() != kColumnCount)
      return false;
    for (std::size_t i = 0; i < kColumnCount; ++i) {
      if (fields[i] != kColumnNames[i])
        return false;
    }
    return true;
  }

  // The crc32, md5 and sha1 of a row of what ("an entry"): each empty or
  // its digits, all three or none.
  static bool ReadSums(const std::vector<std::string>& fields, ManifestEntry& entry,
                       std::string_view what, std::string& reason) {
    entry.crc32 = Field(fields, Column::Crc32);
    entry.md5 = Field(fields, Column::Md5);
    entry.sha1 = Field(fields, Column::Sha1);
    if (!CheckSum("crc32", entry.crc32, 8, reason) || !CheckSum("md5", entry.md5, 32, reason) ||
        !CheckSum("sha1", entry.sha1, 40, reason))
      return false;
    if (entry.crc32.empty() != entry.md5.empty() || entry.crc32.empty() != entry.sha1.empty()) {
      reason = std::string(what) + " with some of its sums but not all three";
      return false;
    }
    return true;
  }

  static bool ReadEntry(const std::vector<std::string>& fields, ManifestEntry& entry,
                        std::string& reason) {
    entry.directory = Field(fields, Column::Directory);
    entry.name = Field(fields, Column::Name);
    if (entry.directory.empty() || entry.directory.front() != '\\') {
      reason = "directory " + Quoted(entry.directory) + " is not a path from the root";
      return false;
    }
    if (entry.name.empty()) {
      reason = "an entry without a name";
      return false;
    }
    if (!CheckSize(Field(fields, Column::Size), entry.size, reason))
      return false;
    entry.date = Field(fields, Column::Date);
    if (!CheckDate(entry.date, reason))
      return false;
    entry.attributes = AttributesFromText(Field(fields, Column::Attributes));
    if (!entry.attributes) {
      reason = "attributes " + Quoted(Field(fields, Column::Attributes)) +
               " are not the five flags RHSAD (\".\" for each one clear)";
      return false;
    }
    const std::optional<EntryState> state = EntryStateFromText(Field(fields, Column::State));
    if (!state) {
      reason = "state " + Quoted(Field(fields, Column::State)) +
               " is not listed, deleted, damaged, not read or skipped";
      return false;
    }
    entry.state = *state;
    const std::string& cluster = Field(fields, Column::FirstCluster);
    std::uint64_t cluster_number = 0;
    if (!cluster.empty() && !ParseDecimal(cluster, 0xFFFFFFFFu, cluster_number)) {
      reason = "first cluster " + Quoted(cluster) + " is not a number";
      return false;
    }
    if (!ReadSums(fields, entry, "an entry", reason))
      return false;
    return true;
  }

  // A member row: its archive's path, its own path inside, the columns of
  // an entry's that a member has, its method and stored check.
  static bool ReadMember(const std::vector<std::string>& fields, ManifestEntry& entry,
                         std::string& reason) {
    entry.member = true;
    entry.directory = Field(fields, Column::Directory);
    entry.name = Field(fields, Column::Name);
    if (entry.directory.empty() || entry.directory.front() != '\\') {
      reason = "archive " + Quoted(entry.directory) + " is not a path from the root";
      return false;
    }
    const std::optional<EntryState> state = EntryStateFromText(Field(fields, Column::State));
    if (!state || (*state != EntryState::Listed && *state != EntryState::Damaged &&
                   *state != EntryState::NotDecoded)) {
      reason = "member state " + Quoted(Field(fields, Column::State)) +
               " is not listed, damaged or not decoded";
      return false;
    }
    entry.state = *state;
    if (entry.name.empty())
      return true;
    if (!CheckSize(Field(fields, Column::Size), entry.size, reason))
      return false;
    entry.date = Field(fields, Column::Date);
    if (!entry.date.empty() && !CheckDate(entry.date, reason))
      return false;
    if (!ReadSums(fields, entry, "a member", reason))
      return false;
    entry.method = Field(fields, Column::Method);
    entry.stored_crc = Field(fields, Column::StoredCrc);
    const std::string& stored = entry.stored_crc;
    if (!stored.empty() && !IsHex(stored, 8) && !IsHex(stored, 4)) {
      reason = "stored crc " + Quoted(stored) + " is not 4 or 8 hexadecimal digits";
      return false;
    }
    return true;
  }

  // On a host directory's disk, refuses a path a listed entry has already
  // (an image's damaged directory may list a name twice; deleted entries may
  // share a name anywhere).
  bool NoteUniquePath(const ManifestEntry& entry, std::size_t line, std::string& reason) {
    if (!unique_paths_ || entry.state == EntryState::Deleted)
      return true;
    std::string path = EntryPath(entry.directory, entry.name);
    const auto [at, inserted] = paths_.emplace(std::move(path), line);
    if (inserted)
      return true;
    reason = "the entry " + Quoted(at->first) + " is on its disk twice (line " +
             std::to_string(at->second) + " has it already)";
    return false;
  }

  static std::optional<Manifest> Refuse(ManifestProblem& problem, std::size_t line,
                                        std::string reason) {
    problem.line = line;
    problem.reason = std::move(reason);
    return std::nullopt;
  }

  std::istream& in_;
  CsvReader csv_;
  // The paths of the disk read now, with their lines, when they must be unique.
  std::unordered_map<std::string, std::size_t> paths_;
  bool unique_paths_ = false;
};

// A DAT as the writer lays it out: one element per line.
class DatManifestReader {
 public:
  explicit DatManifestReader(std::istream& in) : in_(in) {}

  // The whole manifest, or with keep_entries false its index.
  std::optional<Manifest> Read(ManifestProblem& problem, bool keep_entries) {
    keep_entries_ = keep_entries;
    Manifest manifest;
    manifest.format = ManifestFormat::Dat;
    std::string text;
    if (!NextLine(text) || text.rfind("<?xml version=\"1.0\"", 0) != 0)
      return Refuse(problem, "not a DAT file VORN wrote (no XML declaration)");
    if (!NextLine(text) || text.rfind("<!DOCTYPE datafile", 0) != 0)
      return Refuse(problem, "not a DAT file VORN wrote (no datafile DOCTYPE)");
    if (!NextLine(text) || text != "<datafile>")
      return Refuse(problem, "not a DAT file VORN wrote (no <datafile>)");
    if (!NextLine(text) || text != "<header>")
      return Refuse(problem, "not a DAT file VORN wrote (no <header>)");
    if (!NextLine(text) || text != "<name>" + std::string(kDatName) + "</name>")
      return Refuse(problem, "not a DAT file VORN wrote (its header is not named " +
                                 std::string(kDatName) + ")");
    while (NextLine(text) && text != "</header>") {
      if (text.empty() || text.front() != '<' || text.back() != '>')
        return Refuse(problem, "a header line that is not an element");
    }
    if (text != "</header>")
      return Refuse(problem, "the file ends inside its header");
    for (;;) {
      if (!NextLine(text))
        return Refuse(problem,
                      "the file ends without its end comment (it was cut short or is "
                      "damaged)");
      if (text == "<!-- end: complete -->")
        break;
      if (text == "<!-- end: incomplete -->")
        return Refuse(problem, "the manifest is incomplete: the run that wrote it ended early");
      std::string reason;
      if (text.rfind("<game ", 0) != 0 || !ReadGame(text, manifest, reason)) {
        return Refuse(problem,
                      reason.empty() ? "a line where a <game> or the end comment belongs" : reason);
      }
    }
    if (!NextLine(text) || text != "</datafile>")
      return Refuse(problem, "no </datafile> after the end comment");
    if (NextLine(text))
      return Refuse(problem, "more after </datafile>");
    return manifest;
  }

  // The <rom> lines of disk, read on from just after its description to its
  // </game>; false with the reason when they are not the ones the index counted.
  bool ReadDisk(const ManifestDisk& disk, std::vector<ManifestEntry>& entries,
                std::string& reason) {
    std::string text;
    while (NextLine(text) && text != "</game>") {
      ManifestEntry entry;
      if (!ReadRom(text, entry, reason))
        return false;
      entries.push_back(std::move(entry));
    }
    if (too_long_ || text != "</game>") {
      reason = "the <game> of " + Quoted(disk.name) + " does not end";
      return false;
    }
    if (entries.size() != disk.rows.entries) {
      reason = "disk " + Quoted(disk.name) + " has " + std::to_string(entries.size()) +
               " entries where it had " + std::to_string(disk.rows.entries);
      return false;
    }
    return true;
  }

 private:
  // The next line with its indentation and line end taken off; false at
  // the end, and at a line too long (too_long_ set).
  bool NextLine(std::string& text) {
    using Traits = std::streambuf::traits_type;
    std::streambuf& in = *in_.rdbuf();
    text.clear();
    int ch = in.sbumpc();
    if (ch == Traits::eof())
      return false;
    for (; ch != Traits::eof() && ch != '\n'; ch = in.sbumpc()) {
      if (text.size() == kMaxLineBytes) {
        too_long_ = true;
        return false;
      }
      text += static_cast<char>(ch);
    }
    ++line_;
    if (!text.empty() && text.back() == '\r')
      text.pop_back();
    const std::size_t start = text.find_first_not_of(" \t");
    text.erase(0, start == std::string::npos ? text.size() : start);
    return true;
  }

  // Reads the attributes of an element line "<name a="1" b="2">" or "... />".
  static bool ReadAttributes(std::string_view text, std::string_view element,
                             std::vector<std::pair<std::string, std::string>>& attributes,
                             std::string& reason) {
    attributes.clear();
    std::string open = "<";
    open += element;
    if (text.rfind(open, 0) != 0) {
      reason = "a line where ";
      reason += open;
      reason += "> belongs";
      return false;
    }
    text.remove_prefix(open.size());
    const std::string_view close = element == "rom" ? "/>" : ">";
    if (text.size() < close.size() || text.substr(text.size() - close.size()) != close) {
      reason = open;
      reason += "> does not end with ";
      reason += close;
      return false;
    }
    text.remove_suffix(close.size());
    while (!text.empty() && text.front() == ' ') {
      text.remove_prefix(1);
      const std::size_t equals = text.find("=\"");
      if (equals == std::string_view::npos || equals == 0) {
        reason = "an attribute without a quoted value";
        return false;
      }
      const std::size_t end = text.find('"', equals + 2);
      if (end == std::string_view::npos) {
        reason = "an attribute value that is not closed";
        return false;
      }
      std::string value;
      if (!XmlUnescape(text.substr(equals + 2, end - equals - 2), value, reason))
        return false;
      attributes.emplace_back(std::string(text.substr(0, equals)), std::move(value));
      text.remove_prefix(end + 1);
    }
    if (!text.empty()) {
      reason = "text where an attribute belongs";
      return false;
    }
    return true;
  }

  // Whether text is open, something and close; the something in inner.
  static bool Enclosed(std::string_view text, std::string_view open, std::string_view close,
                       std::string_view& inner) {
    if (text.size() < open.size() + close.size() || text.substr(0, open.size()) != open ||
        text.substr(text.size() - close.size()) != close)
      return false;
    inner = text.substr(open.size(), text.size() - open.size() - close.size());
    return true;
  }

  bool ReadGame(const std::string& game_line, Manifest& manifest, std::string& reason) {
    std::vector<std::pair<std::string, std::string>> attributes;
    if (!ReadAttributes(game_line, "game", attributes, reason))
      return false;
    std::string text;
    ManifestDisk disk;
    // Its image file and the image's SHA-256, in comments before its description.
    constexpr std::string_view kCommentOpen = "<comment>";
    constexpr std::string_view kCommentClose = "</comment>";
    for (;;) {
      if (!NextLine(text)) {
        reason = "a <game> without its <description>";
        return false;
      }
      std::string_view inner;
      if (!Enclosed(text, kCommentOpen, kCommentClose, inner))
        break;
      std::string comment;
      if (!XmlUnescape(inner, comment, reason))
        return false;
      if (comment.rfind(kDatImageFileComment, 0) == 0) {
        disk.image_file = comment.substr(kDatImageFileComment.size());
      } else if (comment.rfind(kDatImageSha256Comment, 0) == 0) {
        disk.image_sha256 = comment.substr(kDatImageSha256Comment.size());
        if (!CheckSum("image sha256", disk.image_sha256, 64, reason))
          return false;
      } else {
        reason = "a <comment> VORN does not write";
        return false;
      }
    }
    std::string_view description;
    if (!Enclosed(text, "<description>", "</description>", description)) {
      reason = "a <game> without its <description>";
      return false;
    }
    if (!XmlUnescape(description, disk.name, reason))
      return false;
    disk.rows.offset = ReadPosition(in_);
    manifest.disks.push_back(std::move(disk));
    while (NextLine(text) && text != "</game>") {
      ManifestEntry entry;
      if (!ReadRom(text, entry, reason))
        return false;
      AddEntry(manifest, std::move(entry), keep_entries_);
    }
    if (text != "</game>") {
      reason = "the file ends inside a <game>";
      return false;
    }
    return true;
  }

  static bool ReadRom(const std::string& text, ManifestEntry& entry, std::string& reason) {
    std::vector<std::pair<std::string, std::string>> attributes;
    if (!ReadAttributes(text, "rom", attributes, reason))
      return false;
    bool has_name = false;
    bool has_size = false;
    for (const auto& [name, value] : attributes) {
      if (name == "name") {
        // "DOCS\README.TXT": the directory from the root and the name.
        const std::size_t slash = value.rfind('\\');
        entry.directory.assign(1, '\\');
        if (slash != std::string::npos)
          entry.directory += value.substr(0, slash);
        entry.name = slash == std::string::npos ? value : value.substr(slash + 1);
        has_name = !entry.name.empty();
      } else if (name == "size") {
        if (!CheckSize(value, entry.size, reason))
          return false;
        has_size = true;
      } else if (name == "crc") {
        entry.crc32 = value;
      } else if (name == "md5") {
        entry.md5 = value;
      } else if (name == "sha1") {
        entry.sha1 = value;
      } else if (name == "date") {
        if (!CheckDate(value, reason))
          return false;
        entry.date = value;
      } else if (name == "status") {
        if (value != "nodump") {
          reason = "status " + Quoted(value) + " is not nodump";
          return false;
        }
        entry.state = EntryState::Damaged;
      } else {
        reason = "an attribute " + Quoted(name) + " VORN does not write";
        return false;
      }
    }
    if (!has_name || !has_size) {
      reason = "a <rom> without its name or size";
      return false;
    }
    if (!CheckSum("crc", entry.crc32, 8, reason) || !CheckSum("md5", entry.md5, 32, reason) ||
        !CheckSum("sha1", entry.sha1, 40, reason))
      return false;
    if (entry.crc32.empty() != entry.md5.empty() || entry.crc32.empty() != entry.sha1.empty()) {
      reason = "a <rom> with some of its sums but not all three";
      return false;
    }
    return true;
  }

  std::optional<Manifest> Refuse(ManifestProblem& problem, std::string reason) const {
    // A line too long is the reason, whatever missed it.
    problem.line = too_long_ ? line_ + 1 : line_;
    problem.reason =
        too_long_ ? "a line longer than " + std::to_string(kMaxLineBytes) + " bytes" : std::move(reason);
    return std::nullopt;
  }

  std::istream& in_;
  std::size_t line_ = 0;
  bool too_long_ = false;
  bool keep_entries_ = true;
};

}  // namespace

namespace {

std::optional<Manifest> ReadManifestKeeping(std::istream& in, ManifestProblem& problem,
                                            bool keep_entries) {
  // Told by the first byte, so a pipe is read as it comes: a DAT starts
  // with its XML declaration, a CSV with its header row.
  if (in.rdbuf()->sgetc() == '<')
    return DatManifestReader(in).Read(problem, keep_entries);
  return CsvManifestReader(in).Read(problem, keep_entries);
}

}  // namespace

std::optional<Manifest> ReadManifestFrom(std::istream& in, ManifestProblem& problem) {
  return ReadManifestKeeping(in, problem, true);
}

std::optional<Manifest> ReadManifestIndexFrom(std::istream& in, ManifestProblem& problem) {
  std::optional<Manifest> index = ReadManifestKeeping(in, problem, false);
  if (!index)
    return index;
  for (const ManifestDisk& disk : index->disks) {
    if (disk.rows.offset < 0) {
      problem = {0, "the file cannot be read again where a disk's rows begin"};
      return std::nullopt;
    }
  }
  return index;
}

bool ReadManifestDiskFrom(std::istream& in, ManifestFormat format, const ManifestDisk& disk,
                          std::vector<ManifestEntry>& entries, std::string& reason) {
  entries.clear();
  in.clear();
  const auto at = static_cast<std::streampos>(static_cast<std::streamoff>(disk.rows.offset));
  if (disk.rows.offset < 0 || in.rdbuf()->pubseekpos(at, std::ios::in) != at) {
    reason = std::string(kChangedSince) + " (it cannot be read again)";
    return false;
  }
  std::string why;
  const bool read = format == ManifestFormat::Dat
                        ? DatManifestReader(in).ReadDisk(disk, entries, why)
                        : CsvManifestReader(in).ReadDisk(disk, entries, why);
  if (!read) {
    entries.clear();
    reason = std::string(kChangedSince) + " (" + why + ")";
  }
  return read;
}

std::optional<Manifest> ReadManifest(const std::string& path, ManifestProblem& problem) {
  problem.line = 0;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    problem.reason = std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    problem.reason = std::strerror(EISDIR);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem.reason = std::strerror(errno);
    return std::nullopt;
  }
  return ReadManifestFrom(in, problem);
}

}  // namespace platform
