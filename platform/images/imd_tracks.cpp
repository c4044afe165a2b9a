// The track layout of an ImageDisk file.
#include "platform/images/imd_tracks.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace platform {

namespace {

constexpr std::uint8_t kHeaderEnd = 0x1A;
constexpr std::size_t kTrackHeadBytes = 5;
constexpr std::uint8_t kLastMode = 5;
constexpr std::uint8_t kLastSizeCode = 6;
constexpr std::uint8_t kCylinderMapFlag = 0x80;
constexpr std::uint8_t kHeadMapFlag = 0x40;
constexpr std::uint8_t kHeadNumberBits = 0x3F;
constexpr std::uint8_t kLastRecordType = 8;

// The bytes a sector record holds after its type byte: none when the
// sector could not be read (0), the sector's for odd types, one for even
// (compressed) types.
std::uint64_t RecordDataBytes(std::uint8_t type, std::uint64_t sector_bytes) {
  if (type == 0)
    return 0;
  return type % 2 == 1 ? sector_bytes : 1;
}

}  // namespace

ImdTrackLayout ReadImdTracks(std::span<const std::uint8_t> file) {
  ImdTrackLayout layout;
  std::size_t at = 0;
  while (at < file.size() && file[at] != kHeaderEnd)
    ++at;
  if (at == file.size()) {
    layout.end = ImdTrackLayout::End::InHeader;
    return layout;
  }
  ++at;
  layout.whole_bytes = at;
  while (at < file.size()) {
    const std::size_t left = file.size() - at;
    if (left < kTrackHeadBytes) {
      layout.end = ImdTrackLayout::End::InTrack;
      return layout;
    }
    const std::uint8_t* head = file.data() + at;
    const std::uint8_t mode = head[0];
    const std::uint8_t head_byte = head[2];
    const std::uint8_t sectors = head[3];
    const std::uint8_t size_code = head[4];
    if (mode > kLastMode || size_code > kLastSizeCode || (head_byte & kHeadNumberBits) > 1) {
      layout.end = ImdTrackLayout::End::NotATrack;
      return layout;
    }
    const std::uint64_t sector_bytes = std::uint64_t{128} << size_code;
    layout.track_head_read = true;
    layout.cylinder = head[1];
    layout.head = head_byte & kHeadNumberBits;
    layout.track_bytes = sectors * sector_bytes;
    layout.track_bytes_read = 0;
    const std::size_t maps = std::size_t{sectors} * (1 + ((head_byte & kCylinderMapFlag) != 0) +
                                                     ((head_byte & kHeadMapFlag) != 0));
    std::size_t next = at + kTrackHeadBytes;
    if (file.size() - next < maps) {
      layout.end = ImdTrackLayout::End::InTrack;
      return layout;
    }
    next += maps;
    for (unsigned sector = 0; sector < sectors; ++sector) {
      if (next == file.size()) {
        layout.end = ImdTrackLayout::End::InTrack;
        return layout;
      }
      const std::uint8_t type = file[next];
      if (type > kLastRecordType) {
        layout.end = ImdTrackLayout::End::NotATrack;
        return layout;
      }
      const std::uint64_t data = RecordDataBytes(type, sector_bytes);
      if (file.size() - next - 1 < data) {
        layout.end = ImdTrackLayout::End::InTrack;
        return layout;
      }
      next += 1 + static_cast<std::size_t>(data);
      layout.track_bytes_read += sector_bytes;
    }
    at = next;
    layout.whole_bytes = at;
    ++layout.whole_tracks;
    layout.track_head_read = false;
  }
  layout.end = ImdTrackLayout::End::Whole;
  return layout;
}

std::string ImdCutDamage(const ImdTrackLayout& layout) {
  const std::string file = "the ImageDisk file ends inside ";
  if (layout.end == ImdTrackLayout::End::InHeader)
    return file + "its comment header";
  if (layout.end != ImdTrackLayout::End::InTrack)
    return "";
  const std::string track = "track " + std::to_string(layout.whole_tracks);
  if (!layout.track_head_read)
    return file + track + "'s header";
  return file + track + " (cylinder " + std::to_string(layout.cylinder) + ", head " +
         std::to_string(layout.head) + "): " + std::to_string(layout.track_bytes_read) + " of its " +
         std::to_string(layout.track_bytes) + " bytes";
}

std::uint64_t ImdReadableBytes(int fd, std::uint64_t file_bytes, std::string& damage) {
  damage.clear();
  std::vector<std::uint8_t> file(static_cast<std::size_t>(file_bytes));
  std::size_t done = 0;
  while (done < file.size()) {
    const ssize_t got = pread(fd, file.data() + done, file.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR)
      continue;
    // What cannot be read is the copy's to report.
    if (got <= 0)
      return file_bytes;
    done += static_cast<std::size_t>(got);
  }
  const ImdTrackLayout layout = ReadImdTracks(file);
  damage = ImdCutDamage(layout);
  return damage.empty() ? file_bytes : layout.whole_bytes;
}

}  // namespace platform
