/*
 * Sector images read through libdsk (ImageDisk, TeleDisk, CopyQM, CFI,
 * APRIDISK and the others it knows). libdsk runs in a decoder child on a
 * sealed private copy of the file's bytes, never on the file itself; it
 * reads the whole disk once, sector by sector in logical order, and hands
 * back the geometry and each sector with its state in frames:
 *   'G' cylinders, heads, sectors a track, sector bytes (32 bits each)
 *   'S' the first sector's number, a count, count state bytes
 *       (SectorCode), then count sectors' bytes
 *   'F' the same for sectors each of one byte repeated: that byte of each
 *   'E' the count of sectors sent
 *   'R' a refusal: a RefusalCode byte and the decoder's own words
 * The disk is then held in memory with each sector's state.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/images/sector_source.h"

namespace platform {

// The largest disk a sector image may hold: more than any floppy.
inline constexpr std::uint64_t kLargestSectorImageBytes = 16ull * 1024 * 1024;

// The largest sector image file VORN reads.
inline constexpr std::uint64_t kLargestSectorImageFileBytes = 2 * kLargestSectorImageBytes;

// A sector's state as the decoder child tells it.
enum class SectorCode : std::uint8_t {
  Present = 0,
  CrcError = 1,
  Missing = 2,
  DeletedData = 3,  // present, marked deleted
  Unreadable = 4,
};

// Why the decoder child read no disk.
enum class RefusalCode : std::uint8_t {
  NotOpened = 1,   // libdsk refused the image
  NoGeometry = 2,  // no PC disk's geometry
  NoLibrary = 3,   // libdsk is not installed (the words say what to install)
};

// A sector image's answer taken apart.
struct SectorAnswer {
  enum class Outcome { Disk, Refused, TooLarge, Nonsense };
  Outcome outcome = Outcome::Nonsense;
  RefusalCode refusal = RefusalCode::NotOpened;
  // The refusal's words, the size that is too large ("of 20000000 bytes"),
  // or what was wrong with the answer.
  std::string text;
  std::uint32_t sector_bytes = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<SectorState> states;
};

// Takes apart what a sector image's decoder child answered, checking every
// count and size against the geometry and the bounds above.
SectorAnswer ParseSectorAnswer(std::span<const std::uint8_t> answer);

// Reads the sector image at path (opened read-only) with libdsk's driver
// ("imd", "tele" ...); kind names it ("ImageDisk"). Null with reason when
// it cannot be read, the decoder's failure included.
std::unique_ptr<SectorSource> OpenLibdskImage(const std::string& path, const std::string& driver,
                                              const std::string& kind, std::string& reason);

}  // namespace platform
