// SQLite, loaded when first needed.
#include "platform/catalogue/sqlite_api.h"

#include "platform/text/shared_library.h"

namespace platform {

namespace {

struct LoadedSqlite {
  SqliteApi api;
  std::string problem;
};

LoadedSqlite Load() {
  SharedLibrary library("libsqlite3.so.0", "libsqlite3-0");
  LoadedSqlite loaded;
  SqliteApi& api = loaded.api;
  library.Bind(api.sqlite3_config, "sqlite3_config");
  library.Bind(api.sqlite3_prepare_v3, "sqlite3_prepare_v3");
  library.Bind(api.sqlite3_finalize, "sqlite3_finalize");
  library.Bind(api.sqlite3_bind_null, "sqlite3_bind_null");
  library.Bind(api.sqlite3_bind_int64, "sqlite3_bind_int64");
  library.Bind(api.sqlite3_bind_text64, "sqlite3_bind_text64");
  library.Bind(api.sqlite3_bind_blob64, "sqlite3_bind_blob64");
  library.Bind(api.sqlite3_step, "sqlite3_step");
  library.Bind(api.sqlite3_reset, "sqlite3_reset");
  library.Bind(api.sqlite3_column_int64, "sqlite3_column_int64");
  library.Bind(api.sqlite3_column_type, "sqlite3_column_type");
  library.Bind(api.sqlite3_column_blob, "sqlite3_column_blob");
  library.Bind(api.sqlite3_column_bytes, "sqlite3_column_bytes");
  library.Bind(api.sqlite3_open_v2, "sqlite3_open_v2");
  library.Bind(api.sqlite3_errmsg, "sqlite3_errmsg");
  library.Bind(api.sqlite3_close, "sqlite3_close");
  library.Bind(api.sqlite3_extended_result_codes, "sqlite3_extended_result_codes");
  library.Bind(api.sqlite3_close_v2, "sqlite3_close_v2");
  library.Bind(api.sqlite3_exec, "sqlite3_exec");
  library.Bind(api.sqlite3_errcode, "sqlite3_errcode");
  library.Bind(api.sqlite3_extended_errcode, "sqlite3_extended_errcode");
  library.Bind(api.sqlite3_errstr, "sqlite3_errstr");
  library.Bind(api.sqlite3_busy_timeout, "sqlite3_busy_timeout");
  library.Bind(api.sqlite3_db_readonly, "sqlite3_db_readonly");
  library.Bind(api.sqlite3_wal_hook, "sqlite3_wal_hook");
  library.Bind(api.sqlite3_bind_blob, "sqlite3_bind_blob");
  loaded.problem = library.Problem();
  return loaded;
}

const LoadedSqlite& Loaded() {
  static const LoadedSqlite loaded = Load();
  return loaded;
}

}  // namespace

const SqliteApi* Libsqlite(std::string& problem) {
  problem = Loaded().problem;
  return problem.empty() ? &Loaded().api : nullptr;
}

const SqliteApi& Sqlite() {
  return Loaded().api;
}

}  // namespace platform
