/*
 * The functions of SQLite the catalogue calls, loaded when a catalogue is
 * first opened (--catalogue, --find), so a run without one never binds SQLite.
 */
#pragma once

#include <sqlite3.h>

#include <string>

namespace platform {

struct SqliteApi {
  decltype(&::sqlite3_config) sqlite3_config = nullptr;
  decltype(&::sqlite3_prepare_v3) sqlite3_prepare_v3 = nullptr;
  decltype(&::sqlite3_finalize) sqlite3_finalize = nullptr;
  decltype(&::sqlite3_bind_null) sqlite3_bind_null = nullptr;
  decltype(&::sqlite3_bind_int64) sqlite3_bind_int64 = nullptr;
  decltype(&::sqlite3_bind_text64) sqlite3_bind_text64 = nullptr;
  decltype(&::sqlite3_bind_blob64) sqlite3_bind_blob64 = nullptr;
  decltype(&::sqlite3_step) sqlite3_step = nullptr;
  decltype(&::sqlite3_reset) sqlite3_reset = nullptr;
  decltype(&::sqlite3_column_int64) sqlite3_column_int64 = nullptr;
  decltype(&::sqlite3_column_type) sqlite3_column_type = nullptr;
  decltype(&::sqlite3_column_blob) sqlite3_column_blob = nullptr;
  decltype(&::sqlite3_column_bytes) sqlite3_column_bytes = nullptr;
  decltype(&::sqlite3_open_v2) sqlite3_open_v2 = nullptr;
  decltype(&::sqlite3_errmsg) sqlite3_errmsg = nullptr;
  decltype(&::sqlite3_close) sqlite3_close = nullptr;
  decltype(&::sqlite3_extended_result_codes) sqlite3_extended_result_codes = nullptr;
  decltype(&::sqlite3_close_v2) sqlite3_close_v2 = nullptr;
  decltype(&::sqlite3_exec) sqlite3_exec = nullptr;
  decltype(&::sqlite3_errcode) sqlite3_errcode = nullptr;
  decltype(&::sqlite3_extended_errcode) sqlite3_extended_errcode = nullptr;
  decltype(&::sqlite3_errstr) sqlite3_errstr = nullptr;
  decltype(&::sqlite3_busy_timeout) sqlite3_busy_timeout = nullptr;
  decltype(&::sqlite3_db_readonly) sqlite3_db_readonly = nullptr;
  decltype(&::sqlite3_wal_hook) sqlite3_wal_hook = nullptr;
  decltype(&::sqlite3_bind_blob) sqlite3_bind_blob = nullptr;
};

// SQLite's functions, loaded at the first call; null with problem (what to
// install) when it cannot be loaded.
const SqliteApi* Libsqlite(std::string& problem);

// SQLite's functions, once a Database has been opened (which loads them).
const SqliteApi& Sqlite();

}  // namespace platform
