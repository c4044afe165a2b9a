// libiso9660 and libcdio, loaded when first needed.
#include "platform/images/libiso9660_api.h"

#include "platform/text/shared_library.h"

namespace platform {

namespace {

struct LoadedLibiso9660 {
  Libiso9660Api api;
  std::string problem;
};

LoadedLibiso9660 Load() {
  SharedLibrary cdio("libcdio.so.19", "libcdio19");
  SharedLibrary iso9660("libiso9660.so.11", "libiso9660-11");
  LoadedLibiso9660 loaded;
  Libiso9660Api& api = loaded.api;
  cdio.Bind(api.cdio_log_set_handler, "cdio_log_set_handler");
  cdio.Bind(api._cdio_list_begin, "_cdio_list_begin");
  cdio.Bind(api._cdio_list_node_next, "_cdio_list_node_next");
  cdio.Bind(api._cdio_list_node_data, "_cdio_list_node_data");
  iso9660.Bind(api.iso9660_open_ext, "iso9660_open_ext");
  iso9660.Bind(api.iso9660_close, "iso9660_close");
  iso9660.Bind(api.iso9660_ifs_read_pvd, "iso9660_ifs_read_pvd");
  iso9660.Bind(api.iso9660_get_volume_id, "iso9660_get_volume_id");
  iso9660.Bind(api.iso9660_ifs_get_joliet_level, "iso9660_ifs_get_joliet_level");
  iso9660.Bind(api.iso9660_iso_seek_read, "iso9660_iso_seek_read");
  iso9660.Bind(api.iso9660_ifs_readdir, "iso9660_ifs_readdir");
  iso9660.Bind(api.iso9660_filelist_free, "iso9660_filelist_free");
  iso9660.Bind(api.iso9660_get_dir_len, "iso9660_get_dir_len");
  loaded.problem = !iso9660.Problem().empty() ? iso9660.Problem() : cdio.Problem();
  return loaded;
}

}  // namespace

const Libiso9660Api* Libiso9660(std::string& problem) {
  static const LoadedLibiso9660 loaded = Load();
  problem = loaded.problem;
  return loaded.problem.empty() ? &loaded.api : nullptr;
}

}  // namespace platform
