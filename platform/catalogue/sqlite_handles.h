/*
 * SQLite through its C library, held by small owners: a database
 * connection and a prepared statement that close themselves, and the few
 * calls the catalogue makes on them, each giving SQLite's own message when
 * it fails.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// A statement prepared once and run many times.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Prepared() const { return statement_ != nullptr; }
  sqlite3_stmt* Handle() const { return statement_; }

  // Parameters are numbered from 1; texts and blobs are copied by SQLite
  // only when the statement outlives them (they are bound as transient).
  void BindNull(int index);
  void BindInt(int index, std::int64_t value);
  void BindText(int index, std::string_view text);
  void BindBlob(int index, std::span<const std::uint8_t> bytes);
  // The text bound as it stands, which must live until the statement's next step.
  void BindStaticText(int index, std::string_view text);
  // The bytes bound as they stand, likewise.
  void BindStaticBlob(int index, std::span<const std::uint8_t> bytes);

  // Runs one step: SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Ready to run again, bindings kept.
  void Reset();

  std::int64_t Int(int column) const;
  bool IsNull(int column) const;
  // A text or blob column as bytes; valid until the next step.
  std::string_view Text(int column) const;

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// A connection to one database file.
class Database {
 public:
  Database() = default;
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens path (read and write, created when missing, unless read_only);
  // false with the reason in Error().
  bool Open(const std::string& path, bool read_only);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  sqlite3* Handle() const { return db_; }

  // Runs sql (statements separated by ";"); the SQLite result code.
  int Exec(std::string_view sql);
  // The first column of the first row of sql as a number; fallback when
  // there is none. code gets the result code.
  std::int64_t QueryInt(std::string_view sql, std::int64_t fallback, int& code);

  // SQLite's message for the last failure on this connection.
  std::string Error() const;
  // The result code of the last failure.
  int ErrorCode() const;

 private:
  sqlite3* db_ = nullptr;
  std::string open_error_;
};

// SQLite's text for a result code ("database is locked").
std::string SqliteCodeText(int code);

}  // namespace platform
