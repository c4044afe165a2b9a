// Reading an archive's members into the record.
#include "platform/record/archive_members.h"

#include <cstdio>

#include "platform/archives/archive_formats.h"

namespace platform {

namespace {

using archives::ArchiveMember;
using archives::ArchiveReader;
using archives::DecodeResult;
using archives::DecodeStatus;

// A held buffer larger than this gives its room back once used.
constexpr std::size_t kKeptHeldBytes = std::size_t{1} << 20;

bool IsFolderMember(const ArchiveMember& member) {
  const std::string& name = member.name;
  return (!name.empty() && (name.back() == '/' || name.back() == '\\')) || member.method == "-lhd-";
}

}  // namespace

std::string StoredCheckText(archives::CrcKind kind, std::uint32_t check) {
  char text[16];
  switch (kind) {
    case archives::CrcKind::None:
      return "";
    case archives::CrcKind::Crc32:
      std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(check));
      return text;
    default:
      std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(check & 0xFFFF));
      return text;
  }
}

bool ArchiveMemberReader::Read(archives::ByteSource& source, std::uint32_t disk,
                               const std::string& path, MemberSink& sink) {
  const std::unique_ptr<ArchiveReader> reader = archives::OpenArchive(source);
  if (!reader)
    return false;
  ReadArchive(*reader, disk, path, 1, sink);
  return true;
}

void ArchiveMemberReader::ReadArchive(ArchiveReader& reader, std::uint32_t disk,
                                      const std::string& path, std::uint32_t depth,
                                      MemberSink& sink) {
  ArchiveRecord listing;
  listing.disk = disk;
  listing.path = path;
  listing.depth = depth;
  listing.format = reader.Format();
  std::vector<std::uint8_t>& held = held_[depth - 1];
  ArchiveMember member;
  std::string reason;
  while (reader.Next(member, reason)) {
    ++listing.members;
    MemberRecord& record = record_;
    record.disk = disk;
    record.archive = path;
    record.depth = depth;
    record.format = listing.format;
    record.name = member.name;
    record.directory = IsFolderMember(member);
    record.bytes = member.bytes;
    record.dos_date_time = member.dos_date_time;
    record.state = EntryState::Listed;
    record.sums.reset();
    record.method = member.method;
    record.stored_crc = StoredCheckText(member.crc_kind, member.stored_crc);
    record.reason.clear();
    held.clear();
    if (!record.directory)
      Decode(reader, member, depth < kMaxArchiveDepth, held, record);
    sink.Member(record);
    if (held.empty())
      continue;
    archives::MemorySource inner_source(held);
    if (const std::unique_ptr<ArchiveReader> inner = archives::OpenArchive(inner_source))
      ReadArchive(*inner, disk, path + ">" + member.name, depth + 1, sink);
    if (held.capacity() > kKeptHeldBytes)
      std::vector<std::uint8_t>().swap(held);
    else
      held.clear();
  }
  listing.reason = reason;
  sink.ArchiveEnded(listing);
}

void ArchiveMemberReader::Decode(ArchiveReader& reader, const ArchiveMember& member, bool hold,
                                 std::vector<std::uint8_t>& held, MemberRecord& record) {
  if (member.encrypted) {
    record.state = EntryState::NotDecoded;
    record.reason = "encrypted";
    return;
  }
  if (!member.decodable) {
    record.state = EntryState::NotDecoded;
    record.reason = member.method;
    return;
  }
  hold = hold && member.bytes <= kMaxHeldArchiveBytes;
  // A reader checking a CRC-32 takes the very CRC32 of the bytes it hands on.
  const bool crc32_from_check = member.crc_kind == archives::CrcKind::Crc32;
  SumKinds kinds;
  kinds.crc32 = with_crc32_md5_sha1_ && !crc32_from_check;
  kinds.md5_sha1 = with_crc32_md5_sha1_;
  kinds.sha256 = with_sha256_;
  summer_.SetKinds(kinds);
  const DecodeResult result = reader.Decode(member, [&](std::span<const std::uint8_t> piece) {
    summer_.Add(piece.data(), piece.size());
    if (hold) {
      if (piece.size() > kMaxHeldArchiveBytes - held.size()) {
        hold = false;
        held.clear();
      } else {
        held.insert(held.end(), piece.begin(), piece.end());
      }
    }
    return true;
  });
  ContentSums sums = summer_.Finish();
  switch (result.status) {
    case DecodeStatus::Ok:
      if (with_crc32_md5_sha1_ && crc32_from_check) {
        sums.crc32 = result.crc;
        sums.has_crc32_md5_sha1 = true;
      }
      record.sums = sums;
      record.bytes = sums.bytes;
      break;
    case DecodeStatus::Damaged:
      record.state = EntryState::Damaged;
      record.reason = result.reason;
      break;
    case DecodeStatus::NotDecoded:
    case DecodeStatus::Stopped:
      record.state = EntryState::NotDecoded;
      record.reason = result.reason;
      break;
  }
  if (result.status != DecodeStatus::Ok || !hold)
    held.clear();
}

}  // namespace platform
