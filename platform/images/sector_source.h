/*
 * The sectors under a disk image's file system: a raw image file, a sector
 * image read through libdsk (ImageDisk, TeleDisk, CopyQM ...), or an image
 * taken out of an archive. A source reads its bytes as one linear disk and
 * says which sectors are bad or missing, as ImageDisk and TeleDisk record.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class SectorState : std::uint8_t {
  Good,
  Bad,         // read with a data error
  Missing,     // not on the disk (no data, no address mark)
  Unreadable,  // the host could not read it
};

// How a read went: Good, or the state and number of the first sector of
// the range that was not good.
struct SourceRead {
  SectorState state = SectorState::Good;
  std::uint64_t sector = 0;
};

class SectorSource {
 public:
  virtual ~SectorSource() = default;

  // The bytes of the disk.
  virtual std::uint64_t Bytes() const = 0;

  // The size of the sectors whose state the source knows.
  virtual std::uint32_t SectorBytes() const { return 512; }

  // Reads size bytes at offset, which lie inside Bytes(), into buffer.
  virtual SourceRead Read(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) = 0;

  // The first sector of the byte range that is not good, without reading
  // it; none when all are good.
  virtual std::optional<SourceRead> DamageIn(std::uint64_t /*offset*/,
                                             std::uint64_t /*size*/) const {
    return std::nullopt;
  }

  // Whether any sector is bad or missing.
  virtual bool HasDamage() const { return false; }

  // What holds the sectors: "raw", "ImageDisk", "TeleDisk", "zip" ...
  virtual std::string Kind() const = 0;

  // What was wrong with the file that held the sectors, found before they
  // were read ("the ImageDisk file ends inside track 5 ..."); "" mostly.
  virtual std::string FileDamage() const { return ""; }
};

// The words for a sector's state in a reason: "bad sector 17".
std::string SectorStateText(const SourceRead& read);

// A raw image file or block device, by its open descriptor (taken over).
std::unique_ptr<SectorSource> MakeFileSource(int fd, std::uint64_t bytes, std::string kind);

// Bytes held in memory, each sector with its state (all good when states
// is empty), and what was wrong with the file they came from.
std::unique_ptr<SectorSource> MakeMemorySource(std::vector<std::uint8_t> bytes,
                                               std::vector<SectorState> states,
                                               std::uint32_t sector_bytes, std::string kind,
                                               std::string file_damage = {});

}  // namespace platform
