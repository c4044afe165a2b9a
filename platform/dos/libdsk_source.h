/*
 * Sector images read through libdsk (ImageDisk, TeleDisk, CopyQM, CFI,
 * APRIDISK and the others it knows): the whole disk is read once, sector
 * by sector in logical order, into memory with each sector's state, so the
 * file is closed again before the image is used.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/dos/sector_source.h"

namespace platform {

// The largest disk a sector image may hold: more than any floppy.
inline constexpr std::uint64_t kLargestSectorImageBytes = 16ull * 1024 * 1024;

// Reads the sector image at path with libdsk's driver ("imd", "tele" ...);
// kind names it ("ImageDisk"). Null with reason when it cannot be read.
std::unique_ptr<SectorSource> OpenLibdskImage(const std::string& path, const std::string& driver,
                                              const std::string& kind, std::string& reason);

}  // namespace platform
