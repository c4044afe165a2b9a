/*
 * The search of --find over a catalogue: disks chosen by their names,
 * entries by the sums' indexes, the disks' name blobs or their rows, then
 * every field checked on the row itself.
 */
#include "platform/catalogue/catalogue_find.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/catalogue/catalogue_names.h"
#include "platform/catalogue/catalogue_query.h"
#include "platform/catalogue/catalogue_schema.h"
#include "platform/catalogue/sqlite_api.h"
#include "platform/text/host_messages.h"
#include "platform/text/csv_text.h"

namespace platform {

namespace {

struct DiskRow {
  std::int64_t id = 0;
  std::string box;
  std::string name;
  std::string image_file;
  std::string host_directory;
  std::int64_t first_entry = 0;
  std::int64_t entries = 0;
  std::int64_t first_directory = 0;
  std::int64_t directories = 0;
  std::vector<std::string> paths;  // its directories, read when first needed
};

struct EntryRow {
  std::int64_t id = 0;
  std::int64_t directory_id = 0;
  std::string name;
  std::string long_name;
  std::int64_t size = 0;
  std::string date;
  std::string state;
  std::optional<std::uint32_t> crc32;
  std::string md5;   // raw bytes; empty when none
  std::string sha1;
  std::int64_t page = 0;
  bool member = false;  // of an archive: name is its path inside, its directory the archive's path
};

constexpr const char* kEntryColumns =
    "SELECT entries.id, directory_id, name, long_name, size, date, state, crc32, md5, sha1, page, "
    "parent_id FROM entries LEFT JOIN entry_sums ON entry_sums.id = entries.id ";

// A failure of the catalogue while searching it.
struct SearchFailure {
  std::string message;
};

std::string HexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::string Crc32Hex(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

// The bytes of hex digits, the last one padded with pad.
std::string BytesOfHex(const std::string& hex, char pad) {
  std::string digits = hex;
  if (digits.size() % 2 != 0)
    digits += pad;
  std::string bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2)
    bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return bytes;
}

class Search {
 public:
  Search(Database& db, const std::string& path, const CatalogueQuery& query, FindFormat format,
         std::FILE* out)
      : db_(db), path_(path), query_(query), format_(format), out_(out) {}

  // The number of entries printed.
  std::uint64_t Run();
  std::uint64_t RunDuplicates();

 private:
  [[noreturn]] void Fail() {
    throw SearchFailure{CatalogueFailureText(path_, db_.ErrorCode(), db_.Error())};
  }
  void Prepare(Statement& statement, std::string_view sql) {
    statement = Statement(db_.Handle(), sql);
    if (!statement.Prepared())
      Fail();
  }
  void ReadDisks();
  bool DiskChosen(const DiskRow& disk) const;
  DiskRow* DiskOfEntry(std::int64_t id);
  void ReadEntry(const Statement& statement, EntryRow& row) const;
  bool EntryPasses(const EntryRow& row) const;
  const std::string& PathOf(DiskRow& disk, std::int64_t directory_id);
  void Print(DiskRow& disk, const EntryRow& row, std::uint64_t group);
  // Prints the entry of id when it passes; whether it did.
  bool PrintById(DiskRow& disk, std::int64_t id, std::uint64_t group = 0);
  std::vector<std::int64_t> IdsOfSum(const SumPrefix& sum);

  Database& db_;
  const std::string& path_;
  const CatalogueQuery& query_;
  FindFormat format_;
  std::FILE* out_;
  std::vector<DiskRow> disks_;  // in the order printed
  std::vector<std::size_t> by_first_entry_;
  Statement by_id_;
  std::string line_;
};

void Search::ReadDisks() {
  Statement statement;
  Prepare(statement,
          "SELECT disks.id, boxes.name, disks.floppy_name, disks.image_file, "
          "disks.host_directory, disk_names.first_entry, disk_names.entries, "
          "disk_names.first_directory, disk_names.directories FROM disks "
          "JOIN disk_names ON disk_names.disk_id = disks.id "
          "LEFT JOIN boxes ON boxes.id = disks.box_id "
          "ORDER BY boxes.name, disks.floppy_name, disks.id");
  int code = SQLITE_ROW;
  while ((code = statement.Step()) == SQLITE_ROW) {
    DiskRow disk;
    disk.id = statement.Int(0);
    disk.box = std::string(statement.Text(1));
    disk.name = std::string(statement.Text(2));
    disk.image_file = std::string(statement.Text(3));
    disk.host_directory = std::string(statement.Text(4));
    disk.first_entry = statement.Int(5);
    disk.entries = statement.Int(6);
    disk.first_directory = statement.Int(7);
    disk.directories = statement.Int(8);
    if (DiskChosen(disk))
      disks_.push_back(std::move(disk));
  }
  if (code != SQLITE_DONE)
    Fail();
  by_first_entry_.resize(disks_.size());
  for (std::size_t i = 0; i < disks_.size(); ++i)
    by_first_entry_[i] = i;
  std::sort(by_first_entry_.begin(), by_first_entry_.end(), [&](std::size_t a, std::size_t b) {
    return disks_[a].first_entry < disks_[b].first_entry;
  });
}

bool Search::DiskChosen(const DiskRow& disk) const {
  for (const std::string& pattern : query_.disk_patterns) {
    const std::string image_name =
        Folded(std::filesystem::path(disk.image_file).filename().string());
    const NameWord word{pattern, true};
    if (!PatternMatches(pattern, Folded(disk.name)) &&
        (image_name.empty() || !PatternMatches(pattern, image_name)))
      return false;
    (void)word;
  }
  for (const std::string& pattern : query_.box_patterns) {
    if (!PatternMatches(pattern, Folded(disk.box)))
      return false;
  }
  return true;
}

DiskRow* Search::DiskOfEntry(std::int64_t id) {
  const auto after = std::upper_bound(
      by_first_entry_.begin(), by_first_entry_.end(), id,
      [&](std::int64_t value, std::size_t index) { return value < disks_[index].first_entry; });
  if (after == by_first_entry_.begin())
    return nullptr;
  DiskRow& disk = disks_[*(after - 1)];
  return id < disk.first_entry + disk.entries ? &disk : nullptr;
}

void Search::ReadEntry(const Statement& statement, EntryRow& row) const {
  row.id = statement.Int(0);
  row.directory_id = statement.Int(1);
  row.name = std::string(statement.Text(2));
  row.long_name = std::string(statement.Text(3));
  row.size = statement.Int(4);
  // A member whose archive stores no date has none.
  const std::int64_t date = statement.Int(5);
  row.date = date != 0 ? CatalogueDateText(date) : std::string();
  row.state = std::string(CatalogueStateText(statement.Int(6)));
  row.crc32.reset();
  if (!statement.IsNull(7))
    row.crc32 = static_cast<std::uint32_t>(statement.Int(7));
  row.md5 = std::string(statement.Text(8));
  row.sha1 = std::string(statement.Text(9));
  row.page = statement.Int(10);
  row.member = !statement.IsNull(11);
}

bool Search::EntryPasses(const EntryRow& row) const {
  if ((row.state == "deleted") != query_.deleted)
    return false;
  const auto size = static_cast<std::uint64_t>(row.size);
  if (query_.size_above && !(size > *query_.size_above))
    return false;
  if (query_.size_below && !(size < *query_.size_below))
    return false;
  const std::string_view day = std::string_view(row.date).substr(0, 10);
  if (!query_.date_after.empty() && (day.empty() || !(day > query_.date_after)))
    return false;
  if (!query_.date_before.empty() && (day.empty() || !(day < query_.date_before)))
    return false;
  for (const SumPrefix& sum : query_.sums) {
    std::string hex;
    switch (sum.kind) {
      case SumKind::Crc32:
        hex = row.crc32 ? Crc32Hex(*row.crc32) : std::string();
        break;
      case SumKind::Md5:
        hex = HexOf(row.md5);
        break;
      case SumKind::Sha1:
        hex = HexOf(row.sha1);
        break;
    }
    if (!hex.starts_with(sum.hex))
      return false;
  }
  if (!query_.words.empty()) {
    const std::string name = Folded(row.name);
    const std::string long_name = Folded(row.member ? MemberOwnName(row.name) : row.long_name);
    for (const NameWord& word : query_.words) {
      if (!NameMatches(word, name) && (long_name.empty() || !NameMatches(word, long_name)))
        return false;
    }
  }
  return true;
}

const std::string& Search::PathOf(DiskRow& disk, std::int64_t directory_id) {
  if (disk.paths.empty() && disk.directories > 0) {
    Statement statement;
    Prepare(statement, "SELECT id, path FROM directories WHERE id BETWEEN ?1 AND ?2");
    statement.BindInt(1, disk.first_directory);
    statement.BindInt(2, disk.first_directory + disk.directories - 1);
    disk.paths.resize(static_cast<std::size_t>(disk.directories));
    int code = SQLITE_ROW;
    while ((code = statement.Step()) == SQLITE_ROW) {
      const std::int64_t index = statement.Int(0) - disk.first_directory;
      if (index >= 0 && index < disk.directories)
        disk.paths[static_cast<std::size_t>(index)] = std::string(statement.Text(1));
    }
    if (code != SQLITE_DONE)
      Fail();
  }
  static const std::string kUnknown = "?";
  const std::int64_t index = directory_id - disk.first_directory;
  if (index < 0 || index >= static_cast<std::int64_t>(disk.paths.size()))
    return kUnknown;
  return disk.paths[static_cast<std::size_t>(index)];
}

void Search::Print(DiskRow& disk, const EntryRow& row, std::uint64_t group) {
  const std::string& directory = PathOf(disk, row.directory_id);
  line_.clear();
  if (format_ == FindFormat::Csv) {
    if (group != 0)
      line_ += std::to_string(group) + ",";
    const std::string size = std::to_string(row.size);
    const std::string crc = row.crc32 ? Crc32Hex(*row.crc32) : std::string();
    const std::string md5 = HexOf(row.md5);
    const std::string sha1 = HexOf(row.sha1);
    const std::string_view fields[] = {disk.box,       disk.name, disk.image_file, directory,
                                       row.name,       row.long_name, size,        row.date,
                                       row.state,      crc,       md5,            sha1};
    AppendCsvRow(line_, fields);
  } else {
    if (group != 0)
      line_ += "  ";
    if (!disk.box.empty())
      line_ += EscapeControls(disk.box) + "  ";
    line_ += EscapeControls(disk.name);
    const std::string& where = disk.image_file.empty() ? disk.host_directory : disk.image_file;
    if (!where.empty())
      line_ += " (" + EscapeControls(where) + ")";
    line_ += "  ";
    std::string path = directory;
    if (row.member)
      path += '>';
    else if (path.empty() || path.back() != '\\')
      path += '\\';
    path += row.name;
    line_ += EscapeControls(path);
    if (!row.long_name.empty())
      line_ += " \"" + EscapeControls(row.long_name) + "\"";
    line_ += "  " + std::to_string(row.size);
    if (!row.date.empty()) {
      std::string date = row.date.substr(0, 16);
      if (date.size() > 10)
        date[10] = ' ';
      line_ += "  " + date;
    }
    if (row.page > 0)
      line_ += "  page " + std::to_string(row.page);
    if (row.state != "listed")
      line_ += "  (" + row.state + ")";
    line_ += '\n';
  }
  std::fwrite(line_.data(), 1, line_.size(), out_);
}

bool Search::PrintById(DiskRow& disk, std::int64_t id, std::uint64_t group) {
  if (!by_id_.Prepared())
    Prepare(by_id_, std::string(kEntryColumns) + "WHERE entries.id = ?1");
  by_id_.BindInt(1, id);
  const int code = by_id_.Step();
  bool printed = false;
  if (code == SQLITE_ROW) {
    EntryRow row;
    ReadEntry(by_id_, row);
    if (group != 0 || EntryPasses(row)) {
      Print(disk, row, group);
      printed = true;
    }
  } else if (code != SQLITE_DONE) {
    Fail();
  }
  by_id_.Reset();
  return printed;
}

std::vector<std::int64_t> Search::IdsOfSum(const SumPrefix& sum) {
  Statement statement;
  if (sum.kind == SumKind::Crc32) {
    Prepare(statement, "SELECT id FROM entry_sums WHERE crc32 = ?1");
    statement.BindInt(1, static_cast<std::int64_t>(std::stoul(sum.hex, nullptr, 16)));
  } else {
    // Through the index of each sum's first four bytes, which every prefix
    // of a query holds; the rows are checked against the whole prefix.
    const char* column = sum.kind == SumKind::Md5 ? "md5" : "sha1";
    const std::string first = BytesOfHex(sum.hex.substr(0, 8), '0');
    Prepare(statement, std::string("SELECT id FROM entry_sums WHERE substr(") + column +
                           ", 1, 4) = ?1");
    statement.BindBlob(
        1, std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()));
  }
  std::vector<std::int64_t> ids;
  int code = SQLITE_ROW;
  while ((code = statement.Step()) == SQLITE_ROW)
    ids.push_back(statement.Int(0));
  if (code != SQLITE_DONE)
    Fail();
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::uint64_t Search::Run() {
  ReadDisks();
  std::uint64_t printed = 0;
  if (!query_.sums.empty()) {
    // Through the sum's index; grouped by disk in the order printed.
    const std::vector<std::int64_t> ids = IdsOfSum(query_.sums.front());
    std::vector<std::vector<std::int64_t>> per_disk(disks_.size());
    for (const std::int64_t id : ids) {
      if (DiskRow* disk = DiskOfEntry(id))
        per_disk[static_cast<std::size_t>(disk - disks_.data())].push_back(id);
    }
    for (std::size_t i = 0; i < disks_.size(); ++i) {
      for (const std::int64_t id : per_disk[i])
        printed += PrintById(disks_[i], id) ? 1 : 0;
    }
    return printed;
  }
  if (!query_.words.empty()) {
    Statement names;
    Prepare(names, "SELECT names FROM disk_names WHERE disk_id = ?1");
    std::vector<std::uint32_t> found;
    for (DiskRow& disk : disks_) {
      names.BindInt(1, disk.id);
      const int code = names.Step();
      if (code != SQLITE_ROW && code != SQLITE_DONE)
        Fail();
      found.clear();
      if (code == SQLITE_ROW)
        FindInNames(names.Text(0), query_.words, found);
      names.Reset();
      for (const std::uint32_t index : found)
        printed += PrintById(disk, disk.first_entry + index) ? 1 : 0;
    }
    return printed;
  }
  Statement range;
  Prepare(range, std::string(kEntryColumns) + "WHERE entries.id BETWEEN ?1 AND ?2");
  EntryRow row;
  for (DiskRow& disk : disks_) {
    range.BindInt(1, disk.first_entry);
    range.BindInt(2, disk.first_entry + disk.entries - 1);
    int code = SQLITE_ROW;
    while ((code = range.Step()) == SQLITE_ROW) {
      ReadEntry(range, row);
      if (EntryPasses(row)) {
        Print(disk, row, 0);
        ++printed;
      }
    }
    if (code != SQLITE_DONE)
      Fail();
    range.Reset();
  }
  return printed;
}

std::uint64_t Search::RunDuplicates() {
  ReadDisks();
  Statement groups;
  Prepare(groups,
          "SELECT size, crc32, md5, sha1, count(*) FROM entries "
          "JOIN entry_sums ON entry_sums.id = entries.id WHERE state != ?1 "
          "GROUP BY sha1, md5, crc32, size HAVING count(*) > 1 ORDER BY size DESC, sha1");
  groups.BindInt(1, kCatalogueStateDeleted);
  Statement members;
  Prepare(members,
          "SELECT entries.id FROM entry_sums JOIN entries ON entries.id = entry_sums.id "
          "WHERE substr(sha1, 1, 4) = substr(?1, 1, 4) AND sha1 = ?1 AND md5 = ?2 AND crc32 = ?3 "
          "AND size = ?4 AND state != ?5 ORDER BY entries.id");
  std::uint64_t group = 0;
  int code = SQLITE_ROW;
  while ((code = groups.Step()) == SQLITE_ROW) {
    ++group;
    const std::int64_t size = groups.Int(0);
    const std::string md5(groups.Text(2));
    const std::string sha1(groups.Text(3));
    if (format_ == FindFormat::Text) {
      line_ = std::to_string(size) + " bytes, " + std::to_string(groups.Int(4)) +
              " copies, sha1 " + HexOf(sha1) + "\n";
      std::fwrite(line_.data(), 1, line_.size(), out_);
    }
    members.BindBlob(1, std::span(reinterpret_cast<const std::uint8_t*>(sha1.data()), sha1.size()));
    members.BindBlob(2, std::span(reinterpret_cast<const std::uint8_t*>(md5.data()), md5.size()));
    members.BindInt(3, groups.Int(1));
    members.BindInt(4, size);
    members.BindInt(5, kCatalogueStateDeleted);
    std::vector<std::int64_t> ids;
    int member_code = SQLITE_ROW;
    while ((member_code = members.Step()) == SQLITE_ROW)
      ids.push_back(members.Int(0));
    if (member_code != SQLITE_DONE)
      Fail();
    members.Reset();
    for (const std::int64_t id : ids) {
      if (DiskRow* disk = DiskOfEntry(id))
        PrintById(*disk, id, group);
    }
  }
  if (code != SQLITE_DONE)
    Fail();
  return group;
}

}  // namespace

std::string DefaultCataloguePath(const char* vorn_catalogue, const char* xdg_data_home,
                                 const char* home) {
  if (vorn_catalogue != nullptr && vorn_catalogue[0] != '\0')
    return vorn_catalogue;
  std::string data;
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/')
    data = xdg_data_home;
  else if (home != nullptr && home[0] != '\0')
    data = std::string(home) + "/.local/share";
  else
    return {};
  return std::filesystem::path(data + "/vorn/catalogue.sqlite").lexically_normal().string();
}

std::string DefaultCataloguePath() {
  return DefaultCataloguePath(std::getenv("VORN_CATALOGUE"), std::getenv("XDG_DATA_HOME"),
                              std::getenv("HOME"));
}

int RunFind(const FindRequest& request, std::FILE* out) {
  CatalogueQuery query;
  if (!request.duplicates) {
    QueryParse parse = ParseCatalogueQuery(request.query);
    if (!parse.query) {
      PrintHostMessage("--find: " + parse.error + " at character " +
                       std::to_string(parse.error_position + 1) + " of " +
                       Quoted(request.query));
      return 2;
    }
    query = std::move(*parse.query);
  }
  OpenedCatalogue opened = OpenCatalogueForReading(request.catalogue);
  if (!opened.problem.empty()) {
    PrintHostMessage(opened.problem);
    return 2;
  }
  Search search(opened.db, request.catalogue, query, request.format, out);
  std::uint64_t found = 0;
  // One read of the whole search: the same disks throughout, and no lock
  // taken again for each row fetched.
  opened.db.Exec("BEGIN");
  try {
    if (request.format == FindFormat::Csv) {
      std::fputs(request.duplicates ? "group," : "", out);
      std::fputs(kFindCsvHeader, out);
      std::fputs("\r\n", out);
    }
    found = request.duplicates ? search.RunDuplicates() : search.Run();
  } catch (const SearchFailure& failure) {
    std::fflush(out);
    PrintHostMessage(failure.message);
    return 2;
  }
  opened.db.Exec("COMMIT");
  if (std::fflush(out) != 0 || std::ferror(out)) {
    PrintHostMessage("--find: the results could not be written");
    return 2;
  }
  return found > 0 ? 0 : 1;
}

}  // namespace platform
