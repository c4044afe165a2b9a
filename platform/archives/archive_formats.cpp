// Telling an archive by its bytes, and opening archives inside archives.
#include "platform/archives/archive_formats.h"

#include <array>

#include "platform/archives/arc_reader.h"
#include "platform/archives/arj_reader.h"
#include "platform/archives/lbr_reader.h"
#include "platform/archives/lzh_reader.h"
#include "platform/archives/squeezed_file.h"
#include "platform/archives/zip_reader.h"
#include "platform/archives/zoo_reader.h"

namespace platform::archives {

namespace {

// Enough for every format's mark at the start (LBR's first entry, a
// squeezed file's name, an LZH header).
constexpr std::size_t kHeadBytes = 512;

bool IsProgram(std::span<const std::uint8_t> head) {
  return head.size() >= 4 &&
         ((head[0] == 'M' && head[1] == 'Z') ||
          (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F'));
}

}  // namespace

std::unique_ptr<ArchiveReader> OpenArchive(ByteSource& source) {
  std::array<std::uint8_t, kHeadBytes> buffer{};
  const std::size_t got = source.Size() == 0 ? 0 : source.ReadAt(0, buffer.data(), buffer.size());
  const std::span<const std::uint8_t> head(buffer.data(), got);
  if (head.size() >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4)
    return OpenZipArchive(source);
  if (head.size() >= 2 && head[0] == 0x60 && head[1] == 0xEA)
    return OpenArjArchive(source);
  if (LooksLikeZoo(head))
    return OpenZooArchive(source);
  if (LooksLikeLzh(head))
    return OpenLzhArchive(source);
  if (LooksLikeArc(head))
    return OpenArcArchive(source);
  if (LooksLikeSqueezed(head))
    return OpenSqueezedFile(source);
  if (LooksLikeLbr(head))
    return OpenLbrArchive(source);
  if (LooksLikeZip(source))
    return OpenZipArchive(source);
  if (IsProgram(head)) {
    if (auto reader = OpenArjArchive(source))
      return reader;
    return OpenLzhArchive(source);
  }
  return nullptr;
}

std::unique_ptr<NestedArchive> OpenNestedArchive(ArchiveReader& reader, const ArchiveMember& member,
                                                 std::uint64_t cap_bytes) {
  auto nested = std::make_unique<NestedArchive>();
  const std::string too_large =
      "too large to open as an archive inside (more than " + std::to_string(cap_bytes) + " bytes)";
  if (member.bytes > cap_bytes) {
    nested->result.status = DecodeStatus::NotDecoded;
    nested->result.reason = too_large;
    return nested;
  }
  bool over_cap = false;
  nested->result = reader.Decode(member, [&](std::span<const std::uint8_t> piece) {
    if (piece.size() > cap_bytes - nested->bytes.size()) {
      over_cap = true;
      return false;
    }
    nested->bytes.insert(nested->bytes.end(), piece.begin(), piece.end());
    return true;
  });
  if (over_cap) {
    nested->bytes.clear();
    nested->result.status = DecodeStatus::NotDecoded;
    nested->result.reason = too_large;
    return nested;
  }
  if (nested->result.status != DecodeStatus::Ok)
    return nested;
  nested->source = std::make_unique<MemorySource>(nested->bytes);
  nested->reader = OpenArchive(*nested->source);
  return nested;
}

}  // namespace platform::archives
