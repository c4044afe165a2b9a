/*
 * The functions of libiso9660 (and of libcdio, under it) VORN calls, loaded
 * in VORN when a CD-ROM image is first read (before its decoder child is
 * forked, which inherits them), so a run without one never binds them.
 */
#pragma once

#include <cdio/iso9660.h>
#include <cdio/logging.h>

#include <string>

namespace platform {

struct Libiso9660Api {
  decltype(&::cdio_log_set_handler) cdio_log_set_handler = nullptr;
  decltype(&::_cdio_list_begin) _cdio_list_begin = nullptr;
  decltype(&::_cdio_list_node_next) _cdio_list_node_next = nullptr;
  decltype(&::_cdio_list_node_data) _cdio_list_node_data = nullptr;
  decltype(&::iso9660_open_ext) iso9660_open_ext = nullptr;
  decltype(&::iso9660_close) iso9660_close = nullptr;
  decltype(&::iso9660_ifs_read_pvd) iso9660_ifs_read_pvd = nullptr;
  decltype(&::iso9660_get_volume_id) iso9660_get_volume_id = nullptr;
  decltype(&::iso9660_ifs_get_joliet_level) iso9660_ifs_get_joliet_level = nullptr;
  decltype(&::iso9660_iso_seek_read) iso9660_iso_seek_read = nullptr;
  decltype(&::iso9660_ifs_readdir) iso9660_ifs_readdir = nullptr;
  decltype(&::iso9660_filelist_free) iso9660_filelist_free = nullptr;
  decltype(&::iso9660_get_dir_len) iso9660_get_dir_len = nullptr;
};

// libiso9660's and libcdio's functions, loaded at the first call; null with
// problem (what to install) when they cannot be loaded.
const Libiso9660Api* Libiso9660(std::string& problem);

}  // namespace platform
