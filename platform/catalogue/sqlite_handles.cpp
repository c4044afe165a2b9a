/*
 * The owners of SQLite's connections and statements.
 */
#include "platform/catalogue/sqlite_handles.h"


#include <mutex>
#include <utility>

#include "platform/catalogue/sqlite_api.h"

namespace platform {

namespace {

// Each connection is used by one thread at a time, and no one reads
// SQLite's memory figures: neither needs SQLite's own locks. Set before
// SQLite's first use.
void ConfigureSqliteOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    Sqlite().sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    Sqlite().sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  });
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) {
  if (Sqlite().sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &statement_, nullptr) != SQLITE_OK) {
    Sqlite().sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
}

Statement::~Statement() {
  Sqlite().sqlite3_finalize(statement_);
}

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    Sqlite().sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

void Statement::BindNull(int index) {
  Sqlite().sqlite3_bind_null(statement_, index);
}

void Statement::BindInt(int index, std::int64_t value) {
  Sqlite().sqlite3_bind_int64(statement_, index, value);
}

void Statement::BindText(int index, std::string_view text) {
  Sqlite().sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Statement::BindStaticText(int index, std::string_view text) {
  Sqlite().sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void Statement::BindStaticBlob(int index, std::span<const std::uint8_t> bytes) {
  Sqlite().sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_STATIC);
}

void Statement::BindBlob(int index, std::span<const std::uint8_t> bytes) {
  Sqlite().sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

int Statement::Step() {
  return Sqlite().sqlite3_step(statement_);
}

void Statement::Reset() {
  Sqlite().sqlite3_reset(statement_);
}

std::int64_t Statement::Int(int column) const {
  return Sqlite().sqlite3_column_int64(statement_, column);
}

bool Statement::IsNull(int column) const {
  return Sqlite().sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string_view Statement::Text(int column) const {
  const void* bytes = Sqlite().sqlite3_column_blob(statement_, column);
  const int size = Sqlite().sqlite3_column_bytes(statement_, column);
  if (bytes == nullptr || size <= 0)
    return {};
  return std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

Database::~Database() {
  Close();
}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), open_error_(std::move(other.open_error_)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = std::exchange(other.db_, nullptr);
    open_error_ = std::move(other.open_error_);
  }
  return *this;
}

bool Database::Open(const std::string& path, bool read_only) {
  Close();
  if (Libsqlite(open_error_) == nullptr)
    return false;
  ConfigureSqliteOnce();
  const int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_NOMUTEX;
  sqlite3* db = nullptr;
  const int code = Sqlite().sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (code != SQLITE_OK) {
    open_error_ = db != nullptr ? Sqlite().sqlite3_errmsg(db) : SqliteCodeText(code);
    Sqlite().sqlite3_close(db);
    return false;
  }
  Sqlite().sqlite3_extended_result_codes(db, 1);
  db_ = db;
  open_error_.clear();
  return true;
}

void Database::Close() {
  if (db_ != nullptr)
    Sqlite().sqlite3_close_v2(db_);
  db_ = nullptr;
}

int Database::Exec(std::string_view sql) {
  const std::string text(sql);
  return Sqlite().sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
}

std::int64_t Database::QueryInt(std::string_view sql, std::int64_t fallback, int& code) {
  Statement statement(db_, sql);
  if (!statement.Prepared()) {
    code = Sqlite().sqlite3_errcode(db_);
    return fallback;
  }
  code = statement.Step();
  if (code == SQLITE_ROW) {
    code = SQLITE_OK;
    return statement.IsNull(0) ? fallback : statement.Int(0);
  }
  if (code == SQLITE_DONE)
    code = SQLITE_OK;
  return fallback;
}

std::string Database::Error() const {
  if (db_ == nullptr)
    return open_error_;
  return Sqlite().sqlite3_errmsg(db_);
}

int Database::ErrorCode() const {
  return db_ != nullptr ? Sqlite().sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
}

std::string SqliteCodeText(int code) {
  std::string problem;
  return Libsqlite(problem) != nullptr ? Sqlite().sqlite3_errstr(code) : problem;
}

}  // namespace platform
