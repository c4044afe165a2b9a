/*
 * The functions of libdsk VORN calls, loaded when a sector image is first
 * read (in the decoder's process), so a run without one never binds libdsk.
 */
#pragma once

#include <cstddef>
#include <string>

// libdsk.h uses size_t without including its header.
#include <libdsk.h>

namespace platform {

struct LibdskApi {
  decltype(&::dsk_reportfunc_set) dsk_reportfunc_set = nullptr;
  decltype(&::dsk_open) dsk_open = nullptr;
  decltype(&::dsk_set_retry) dsk_set_retry = nullptr;
  decltype(&::dsk_getgeom) dsk_getgeom = nullptr;
  decltype(&::dsk_lread) dsk_lread = nullptr;
  decltype(&::dsk_strerror) dsk_strerror = nullptr;
};

// libdsk's functions, loaded at the first call; null with problem (what to
// install) when it cannot be loaded.
const LibdskApi* Libdsk(std::string& problem);

}  // namespace platform
