/*
 * The catalogue file: an SQLite database that VORN marks as its own
 * (PRAGMA application_id) with the version of its tables (PRAGMA
 * user_version), from which later versions migrate. Opening one for a run
 * creates it when missing and refuses a file that is not a catalogue, a
 * newer one, a damaged or read-only one, naming the file and what it is.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/catalogue/sqlite_handles.h"
#include "platform/text/date_text.h"

namespace platform {

// "VORN" in ASCII: the application id of a catalogue.
inline constexpr std::int32_t kCatalogueApplicationId = 0x564F524E;
// The version of the tables this VORN writes and reads.
inline constexpr int kCatalogueSchemaVersion = 2;
// How long a run waits for another that is writing the same catalogue.
inline constexpr int kCatalogueBusyMilliseconds = 10 * 60 * 1000;

// The tables, indexes and view of the current version (for the manual and the tests).
const char* CatalogueSchemaSql();

// An entry's date as its row holds it: the number YYYYMMDDhhmmss.
constexpr std::int64_t CatalogueDateNumber(const DateTimeParts& parts) {
  return ((((static_cast<std::int64_t>(parts.year) * 100 + parts.month) * 100 + parts.day) * 100 +
           parts.hour) * 100 + parts.minute) * 100 + parts.second;
}
// The date of a row as text: 1991-03-07T09:05:58.
std::string CatalogueDateText(std::int64_t number);
// An entry's state as its row holds it (EntryState's order), as text:
// listed, deleted, damaged, not read, skipped, not decoded.
std::string_view CatalogueStateText(std::int64_t state);
inline constexpr std::int64_t kCatalogueStateDeleted = 1;

struct OpenedCatalogue {
  Database db;
  bool created = false;  // the file was made now
  std::string problem;   // why it cannot be used; empty when db is open
};

// Opens path (absolute) for a run to write: a catalogue made when missing
// or empty, an older one migrated, in WAL mode. problem names the file and
// what it is when it cannot be used.
OpenedCatalogue OpenCatalogueForWriting(const std::string& path);

// Opens path for searching; problem when it is missing or not a catalogue
// this VORN reads.
OpenedCatalogue OpenCatalogueForReading(const std::string& path);

// The message for a failure of SQLite on the catalogue at path: what the
// code says the file is (damaged, full, read-only), else SQLite's message.
std::string CatalogueFailureText(const std::string& path, int code, const std::string& message);

}  // namespace platform
