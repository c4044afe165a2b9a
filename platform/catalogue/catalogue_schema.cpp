/*
 * The catalogue's tables and the checks made when one is opened.
 */
#include "platform/catalogue/catalogue_schema.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "platform/catalogue/sqlite_api.h"
#include "platform/text/host_messages.h"

namespace platform {

namespace {

// Disks come in boxes; a disk's directories and entries are rows of their
// own, numbered one after another within the disk (first_entry and
// first_directory in disk_names), so a disk is replaced by deleting ranges.
// An entry's date is the number YYYYMMDDhhmmss and its state a number (the
// files view shows both as text); its sums, when it has them, are a row of
// entry_sums under the same id, indexed by the CRC32 and by the first four
// bytes of the others. disk_names keeps each disk's names lower-cased, one
// blob per disk, for name searches to scan. An archive's members are rows of
// entries too, after the archive's row, with parent_id the archive's row (or
// the member that holds an archive inside), the archive's path as their
// directory; their method and stored check are a row of members, and each
// archive listed a row of archives under its own row's id.
constexpr const char* kTablesSql = R"sql(
CREATE TABLE boxes(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  folder TEXT NOT NULL UNIQUE,
  given TEXT NOT NULL,
  catalogued TEXT NOT NULL
);
CREATE TABLE disks(
  id INTEGER PRIMARY KEY,
  box_id INTEGER REFERENCES boxes(id),
  place TEXT NOT NULL UNIQUE,
  floppy_name TEXT NOT NULL,
  image_file TEXT,
  partition INTEGER,
  host_directory TEXT,
  image_sha256 TEXT,
  label TEXT,
  boot_label TEXT,
  serial TEXT,
  oem_name TEXT,
  file_system TEXT,
  format TEXT,
  total_bytes INTEGER,
  free_bytes INTEGER,
  image_bytes INTEGER,
  files INTEGER NOT NULL,
  directories INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  oldest TEXT,
  newest TEXT,
  first_page INTEGER,
  problem TEXT,
  damage TEXT,
  moved_from TEXT,
  catalogued TEXT NOT NULL
);
CREATE INDEX disks_by_sha256 ON disks(image_sha256) WHERE image_sha256 IS NOT NULL;
CREATE TABLE directories(
  id INTEGER PRIMARY KEY,
  disk_id INTEGER NOT NULL,
  path TEXT NOT NULL
);
CREATE TABLE entries(
  id INTEGER PRIMARY KEY,
  disk_id INTEGER NOT NULL,
  directory_id INTEGER NOT NULL,
  parent_id INTEGER,
  name TEXT NOT NULL,
  long_name TEXT,
  size INTEGER NOT NULL,
  date INTEGER NOT NULL,
  attributes INTEGER NOT NULL,
  state INTEGER NOT NULL,
  first_cluster INTEGER,
  reason TEXT,
  page INTEGER
);
CREATE TABLE entry_sums(
  id INTEGER PRIMARY KEY,
  crc32 INTEGER NOT NULL,
  md5 BLOB NOT NULL,
  sha1 BLOB NOT NULL
);
CREATE INDEX entry_sums_by_crc32 ON entry_sums(crc32);
CREATE INDEX entry_sums_by_md5 ON entry_sums(substr(md5, 1, 4));
CREATE INDEX entry_sums_by_sha1 ON entry_sums(substr(sha1, 1, 4));
CREATE TABLE disk_names(
  disk_id INTEGER PRIMARY KEY,
  first_entry INTEGER NOT NULL,
  entries INTEGER NOT NULL,
  first_directory INTEGER NOT NULL,
  directories INTEGER NOT NULL,
  names BLOB NOT NULL
);
)sql";

// The tables of archives' members (version 2).
constexpr const char* kMemberTablesSql = R"sql(
CREATE TABLE members(
  id INTEGER PRIMARY KEY,
  method TEXT,
  stored_crc TEXT
);
CREATE TABLE archives(
  id INTEGER PRIMARY KEY,
  format TEXT NOT NULL,
  members INTEGER NOT NULL,
  listing_ended TEXT
);
)sql";

constexpr const char* kFilesViewSql = R"sql(
CREATE VIEW files AS
  SELECT boxes.name AS box, disks.floppy_name AS disk, disks.image_file AS image_file,
         directories.path AS directory, entries.name AS name, entries.long_name AS long_name,
         entries.size AS size,
         CASE WHEN entries.date != 0 THEN
           printf('%04d-%02d-%02dT%02d:%02d:%02d', entries.date / 10000000000,
                  entries.date / 100000000 % 100, entries.date / 1000000 % 100,
                  entries.date / 10000 % 100, entries.date / 100 % 100, entries.date % 100)
         END AS date,
         CASE entries.state WHEN 0 THEN 'listed' WHEN 1 THEN 'deleted' WHEN 2 THEN 'damaged'
                            WHEN 3 THEN 'not read' WHEN 4 THEN 'skipped'
                            WHEN 5 THEN 'not decoded' END AS state,
         CASE WHEN entry_sums.crc32 IS NOT NULL THEN printf('%08x', entry_sums.crc32) END AS crc32,
         lower(hex(entry_sums.md5)) AS md5,
         lower(hex(entry_sums.sha1)) AS sha1, entries.page AS page,
         entries.parent_id IS NOT NULL AS member, members.method AS method,
         members.stored_crc AS stored_crc
  FROM entries
  JOIN disks ON disks.id = entries.disk_id
  JOIN directories ON directories.id = entries.directory_id
  LEFT JOIN boxes ON boxes.id = disks.box_id
  LEFT JOIN entry_sums ON entry_sums.id = entries.id
  LEFT JOIN members ON members.id = entries.id;
)sql";

const std::string& SchemaSql() {
  static const std::string sql =
      std::string(kTablesSql) + kMemberTablesSql + kFilesViewSql;
  return sql;
}

constexpr const char* kStateTexts[] = {"listed",  "deleted", "damaged",
                                           "not read", "skipped", "not decoded"};

// The steps from each older version to the next: kMigrations[v - 1] takes
// version v to v + 1. Version 1 is the first; 2 adds archives' members.
const std::string& MigrationFrom(std::int64_t version) {
  static const std::string kToMembers =
      std::string(kMemberTablesSql) + "DROP VIEW files;" + kFilesViewSql;
  static const std::string kNone;
  return version == 1 ? kToMembers : kNone;
}

std::string Problem(const std::string& path, const std::string& what) {
  return std::string(kMessagePrefix) + "catalogue " + path + ": " + what;
}

// What a failing first read says the file is.
std::string UnreadableText(int code, const std::string& message) {
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
      return "not a VORN catalogue (not an SQLite database)";
    case SQLITE_CORRUPT:
      return "a damaged database (" + message + ")";
    default:
      return message;
  }
}

// Reads the marks of an open file: its application id, version and number
// of tables. False with problem set when the file cannot be read.
bool ReadMarks(Database& db, const std::string& path, std::int64_t& application_id,
               std::int64_t& version, std::int64_t& tables, std::string& problem) {
  int code = SQLITE_OK;
  tables = db.QueryInt("SELECT count(*) FROM sqlite_schema", 0, code);
  if (code == SQLITE_OK)
    application_id = db.QueryInt("PRAGMA application_id", 0, code);
  if (code == SQLITE_OK)
    version = db.QueryInt("PRAGMA user_version", 0, code);
  if (code != SQLITE_OK) {
    problem = Problem(path, UnreadableText(db.ErrorCode(), db.Error()));
    return false;
  }
  return true;
}

// The problem with marks that are not this VORN's; empty when they are.
std::string MarksProblem(const std::string& path, std::int64_t application_id,
                         std::int64_t version, std::int64_t tables) {
  if (application_id != kCatalogueApplicationId)
    return Problem(path, tables > 0 ? "not a VORN catalogue (an SQLite database of another program)"
                                    : "not a VORN catalogue (an empty SQLite database)");
  if (version > kCatalogueSchemaVersion)
    return Problem(path, "a catalogue of a newer VORN (schema version " + std::to_string(version) +
                             "; this VORN reads up to version " +
                             std::to_string(kCatalogueSchemaVersion) + ")");
  if (version < 1)
    return Problem(path, "not a VORN catalogue (no schema version)");
  return {};
}

bool IsEmptyFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

void SetConnectionPragmas(Database& db) {
  Sqlite().sqlite3_busy_timeout(db.Handle(), kCatalogueBusyMilliseconds);
  db.Exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF");
}

// Makes the tables in a new file; false with problem.
bool CreateSchema(Database& db, const std::string& path, std::string& problem) {
  std::string sql = "PRAGMA page_size=8192; PRAGMA journal_mode=WAL; BEGIN IMMEDIATE;";
  sql += SchemaSql();
  sql += "PRAGMA application_id=" + std::to_string(kCatalogueApplicationId) + ";";
  sql += "PRAGMA user_version=" + std::to_string(kCatalogueSchemaVersion) + "; COMMIT;";
  if (db.Exec(sql) != SQLITE_OK) {
    problem = CatalogueFailureText(path, db.ErrorCode(), db.Error());
    db.Exec("ROLLBACK");
    return false;
  }
  return true;
}

// Takes an older catalogue to the current version; false with problem.
bool Migrate(Database& db, const std::string& path, std::int64_t version, std::string& problem) {
  for (std::int64_t from = version; from < kCatalogueSchemaVersion; ++from) {
    std::string sql = "BEGIN IMMEDIATE;";
    sql += MigrationFrom(from);
    sql += "PRAGMA user_version=" + std::to_string(from + 1) + "; COMMIT;";
    if (db.Exec(sql) != SQLITE_OK) {
      problem = CatalogueFailureText(path, db.ErrorCode(), db.Error());
      db.Exec("ROLLBACK");
      return false;
    }
  }
  return true;
}

}  // namespace

const char* CatalogueSchemaSql() {
  return SchemaSql().c_str();
}

std::string CatalogueFailureText(const std::string& path, int code, const std::string& message) {
  std::string what;
  switch (code & 0xFF) {
    case SQLITE_FULL:
      what = "the disk is full";
      break;
    case SQLITE_READONLY:
      what = "it is read-only";
      break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      what = "a damaged database (" + message + ")";
      break;
    case SQLITE_BUSY:
      what = "another program kept it locked too long (" + message + ")";
      break;
    default:
      what = message;
      break;
  }
  return Problem(path, what);
}

OpenedCatalogue OpenCatalogueForWriting(const std::string& path) {
  OpenedCatalogue opened;
  const std::filesystem::path file(path);
  const std::string folder = file.parent_path().string();
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    opened.problem = Problem(path, "there is no folder " + folder);
    return opened;
  }
  const bool exists = lstat(path.c_str(), &info) == 0;
  if (exists && stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    opened.problem = Problem(path, "not a VORN catalogue (not a regular file)");
    return opened;
  }
  if (exists && access(path.c_str(), W_OK) != 0) {
    opened.problem = Problem(path, "it cannot be written (" + std::string(std::strerror(errno)) + ")");
    return opened;
  }
  const bool fresh = !exists || IsEmptyFile(path);
  if (!opened.db.Open(path, /*read_only=*/false)) {
    opened.problem = Problem(path, opened.db.Error());
    return opened;
  }
  opened.created = !exists;
  SetConnectionPragmas(opened.db);
  std::int64_t application_id = 0;
  std::int64_t version = 0;
  std::int64_t tables = 0;
  if (!ReadMarks(opened.db, path, application_id, version, tables, opened.problem))
    return opened;
  if (fresh && tables == 0 && application_id == 0) {
    if (!CreateSchema(opened.db, path, opened.problem))
      return opened;
    version = kCatalogueSchemaVersion;
    application_id = kCatalogueApplicationId;
  }
  if (opened.problem = MarksProblem(path, application_id, version, tables); !opened.problem.empty())
    return opened;
  if (Sqlite().sqlite3_db_readonly(opened.db.Handle(), "main") == 1) {
    opened.problem = Problem(path, "it is read-only");
    return opened;
  }
  if (opened.db.Exec("PRAGMA journal_mode=WAL") != SQLITE_OK) {
    opened.problem = CatalogueFailureText(path, opened.db.ErrorCode(), opened.db.Error());
    return opened;
  }
  if (version < kCatalogueSchemaVersion && !Migrate(opened.db, path, version, opened.problem))
    return opened;
  return opened;
}

std::string CatalogueDateText(std::int64_t number) {
  DateTimeParts parts;
  parts.second = static_cast<std::uint32_t>(number % 100);
  parts.minute = static_cast<std::uint32_t>(number / 100 % 100);
  parts.hour = static_cast<std::uint32_t>(number / 10000 % 100);
  parts.day = static_cast<std::uint32_t>(number / 1000000 % 100);
  parts.month = static_cast<std::uint32_t>(number / 100000000 % 100);
  parts.year = static_cast<std::uint32_t>(number / 10000000000);
  return IsoDateTime(parts);
}

std::string_view CatalogueStateText(std::int64_t state) {
  return state >= 0 && state < static_cast<std::int64_t>(std::size(kStateTexts))
             ? kStateTexts[state]
             : "listed";
}

OpenedCatalogue OpenCatalogueForReading(const std::string& path) {
  OpenedCatalogue opened;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    opened.problem = Problem(path, "there is none (a run makes it with --catalogue " +
                                       ShellWord(path) + ")");
    return opened;
  }
  if (!S_ISREG(info.st_mode)) {
    opened.problem = Problem(path, "not a VORN catalogue (not a regular file)");
    return opened;
  }
  if (!opened.db.Open(path, /*read_only=*/access(path.c_str(), W_OK) != 0)) {
    opened.problem = Problem(path, opened.db.Error());
    return opened;
  }
  SetConnectionPragmas(opened.db);
  opened.db.Exec("PRAGMA cache_size=-8192");
  std::int64_t application_id = 0;
  std::int64_t version = 0;
  std::int64_t tables = 0;
  if (!ReadMarks(opened.db, path, application_id, version, tables, opened.problem))
    return opened;
  if (opened.problem = MarksProblem(path, application_id, version, tables); !opened.problem.empty())
    return opened;
  if (version < kCatalogueSchemaVersion)
    opened.problem = Problem(path, "a catalogue of an older VORN (schema version " +
                                       std::to_string(version) +
                                       "); a run with --catalogue brings it up to date");
  return opened;
}

}  // namespace platform
