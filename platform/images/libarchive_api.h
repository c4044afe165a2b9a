/*
 * The functions of libarchive VORN calls, loaded in VORN when an archive is
 * first read (before its decoder child is forked, which inherits them), so a
 * run without one never binds libarchive and what it pulls in.
 */
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace platform {

struct LibarchiveApi {
  decltype(&::archive_read_new) archive_read_new = nullptr;
  decltype(&::archive_read_free) archive_read_free = nullptr;
  decltype(&::archive_read_support_filter_all) archive_read_support_filter_all = nullptr;
  decltype(&::archive_read_support_format_zip) archive_read_support_format_zip = nullptr;
  decltype(&::archive_read_support_format_7zip) archive_read_support_format_7zip = nullptr;
  decltype(&::archive_read_support_format_raw) archive_read_support_format_raw = nullptr;
  decltype(&::archive_read_open_fd) archive_read_open_fd = nullptr;
  decltype(&::archive_read_next_header) archive_read_next_header = nullptr;
  decltype(&::archive_read_data) archive_read_data = nullptr;
  decltype(&::archive_error_string) archive_error_string = nullptr;
  decltype(&::archive_entry_pathname) archive_entry_pathname = nullptr;
  decltype(&::archive_entry_pathname_utf8) archive_entry_pathname_utf8 = nullptr;
  decltype(&::archive_entry_filetype) archive_entry_filetype = nullptr;
  decltype(&::archive_entry_is_encrypted) archive_entry_is_encrypted = nullptr;
  decltype(&::archive_entry_size_is_set) archive_entry_size_is_set = nullptr;
  decltype(&::archive_entry_size) archive_entry_size = nullptr;
};

// libarchive's functions, loaded at the first call; null with problem (what
// to install) when it cannot be loaded.
const LibarchiveApi* Libarchive(std::string& problem);

}  // namespace platform
