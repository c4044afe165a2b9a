// libdsk, loaded when first needed.
#include "platform/images/libdsk_api.h"

#include "platform/text/shared_library.h"

namespace platform {

namespace {

struct LoadedLibdsk {
  LibdskApi api;
  std::string problem;
};

LoadedLibdsk Load() {
  SharedLibrary library("libdsk.so.4", "libdsk4");
  LoadedLibdsk loaded;
  LibdskApi& api = loaded.api;
  library.Bind(api.dsk_reportfunc_set, "dsk_reportfunc_set");
  library.Bind(api.dsk_open, "dsk_open");
  library.Bind(api.dsk_set_retry, "dsk_set_retry");
  library.Bind(api.dsk_getgeom, "dsk_getgeom");
  library.Bind(api.dsk_lread, "dsk_lread");
  library.Bind(api.dsk_strerror, "dsk_strerror");
  loaded.problem = library.Problem();
  return loaded;
}

}  // namespace

const LibdskApi* Libdsk(std::string& problem) {
  static const LoadedLibdsk loaded = Load();
  problem = loaded.problem;
  return loaded.problem.empty() ? &loaded.api : nullptr;
}

}  // namespace platform
