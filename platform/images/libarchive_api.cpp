// libarchive, loaded when first needed.
#include "platform/images/libarchive_api.h"

#include "platform/text/shared_library.h"

namespace platform {

namespace {

struct LoadedLibarchive {
  LibarchiveApi api;
  std::string problem;
};

LoadedLibarchive Load() {
  SharedLibrary library("libarchive.so.13", "libarchive13");
  LoadedLibarchive loaded;
  LibarchiveApi& api = loaded.api;
  library.Bind(api.archive_read_new, "archive_read_new");
  library.Bind(api.archive_read_free, "archive_read_free");
  library.Bind(api.archive_read_support_filter_all, "archive_read_support_filter_all");
  library.Bind(api.archive_read_support_format_zip, "archive_read_support_format_zip");
  library.Bind(api.archive_read_support_format_7zip, "archive_read_support_format_7zip");
  library.Bind(api.archive_read_support_format_raw, "archive_read_support_format_raw");
  library.Bind(api.archive_read_open_fd, "archive_read_open_fd");
  library.Bind(api.archive_read_next_header, "archive_read_next_header");
  library.Bind(api.archive_read_data, "archive_read_data");
  library.Bind(api.archive_error_string, "archive_error_string");
  library.Bind(api.archive_entry_pathname, "archive_entry_pathname");
  library.Bind(api.archive_entry_pathname_utf8, "archive_entry_pathname_utf8");
  library.Bind(api.archive_entry_filetype, "archive_entry_filetype");
  library.Bind(api.archive_entry_is_encrypted, "archive_entry_is_encrypted");
  library.Bind(api.archive_entry_size_is_set, "archive_entry_size_is_set");
  library.Bind(api.archive_entry_size, "archive_entry_size");
  loaded.problem = library.Problem();
  return loaded;
}

}  // namespace

const LibarchiveApi* Libarchive(std::string& problem) {
  static const LoadedLibarchive loaded = Load();
  problem = loaded.problem;
  return loaded.problem.empty() ? &loaded.api : nullptr;
}

}  // namespace platform
