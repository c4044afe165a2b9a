/*
 * The ZOO reader. A directory entry has a fixed part of 51 bytes (type 1)
 * or 56 (type 2); a type 2 entry's variable part follows it (its length at
 * byte 51): the long name's and the folder's lengths, then those names.
 * Members are found through each entry's data pointer, never by counting
 * bytes; entries must point forward, so a chain cannot loop.
 */
#include "platform/archives/zoo_reader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/archives/archive_crc.h"
#include "platform/archives/decode_bounds.h"
#include "platform/archives/lzh_huffman_decoder.h"
#include "platform/archives/member_check.h"
#include "platform/archives/stored_copy.h"

namespace platform::archives {

namespace {

constexpr std::uint32_t kZooTag = 0xFDC4A7DC;
constexpr std::size_t kArchiveHeaderBytes = 34;
constexpr std::size_t kEntryBytes = 51;
constexpr std::size_t kLongEntryBytes = 56;

std::uint16_t Le16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t Le32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::string At(std::uint64_t offset) {
  return " at byte " + std::to_string(offset);
}

std::size_t ReadFully(ByteSource& source, std::uint64_t offset, std::uint8_t* buffer,
                      std::size_t size) {
  return offset >= source.Size() ? 0 : source.ReadAt(offset, buffer, size);
}

// The bytes up to the first NUL (or all of them).
std::string TextOf(const std::uint8_t* bytes, std::size_t size) {
  const std::uint8_t* end = std::find(bytes, bytes + size, 0);
  return std::string(bytes, end);
}

std::string MethodName(std::uint8_t method) {
  switch (method) {
    case 0:
      return "stored";
    case 1:
      return "LZW";
    case 2:
      return "lh5";
    default:
      return "method " + std::to_string(method);
  }
}

class ZooReader : public ArchiveReader {
 public:
  explicit ZooReader(ByteSource& source) : source_(source) {
    std::array<std::uint8_t, kArchiveHeaderBytes> header{};
    if (ReadFully(source_, 0, header.data(), header.size()) < header.size()) {
      End("the archive ends early" + At(0));
      return;
    }
    offset_ = Le32(header.data() + 24);
    const std::uint32_t minus = Le32(header.data() + 28);
    if (static_cast<std::uint32_t>(offset_ + minus) != 0 || offset_ < kArchiveHeaderBytes)
      End("a damaged archive header" + At(0));
  }

  std::string Format() const override { return "ZOO"; }
  bool Next(ArchiveMember& member, std::string& reason) override;
  DecodeResult Decode(const ArchiveMember& member, const ByteSink& sink) override;

 private:
  void End(const std::string& reason) {
    ended_ = true;
    end_reason_ = reason;
  }
  // Reads the entry at offset_; false at the chain's end (reason set when damaged).
  bool ReadEntry(ArchiveMember& member, bool& deleted, std::uint64_t& next, std::string& reason);

  ByteSource& source_;
  std::uint64_t offset_ = 0;  // of the next directory entry
  bool ended_ = false;
  std::string end_reason_;
  std::uint64_t members_ = 0;
  std::uint64_t decoded_bytes_ = 0;
};

bool ZooReader::ReadEntry(ArchiveMember& member, bool& deleted, std::uint64_t& next,
                          std::string& reason) {
  std::array<std::uint8_t, kLongEntryBytes> entry{};
  const std::size_t got = ReadFully(source_, offset_, entry.data(), entry.size());
  if (got < kEntryBytes) {
    reason = "the archive ends early" + At(offset_);
    return false;
  }
  if (Le32(entry.data()) != kZooTag) {
    reason = "a damaged directory entry" + At(offset_);
    return false;
  }
  next = Le32(entry.data() + 6);
  if (next == 0)
    return false;
  if (next <= offset_) {
    reason = "a directory entry that points back" + At(offset_);
    return false;
  }
  const std::uint8_t type = entry[4];
  const std::uint8_t method = entry[5];
  member = ArchiveMember{};
  member.method_code = method;
  member.method = MethodName(method);
  member.data_offset = Le32(entry.data() + 10);
  member.dos_date_time = static_cast<std::uint32_t>(Le16(entry.data() + 14)) << 16 |
                         Le16(entry.data() + 16);
  member.crc_kind = CrcKind::Crc16;
  member.stored_crc = Le16(entry.data() + 18);
  member.bytes = Le32(entry.data() + 20);
  member.packed_bytes = Le32(entry.data() + 24);
  deleted = entry[30] != 0;
  std::string name = TextOf(entry.data() + 38, 13);

  if (type == 2) {
    if (got < kLongEntryBytes) {
      reason = "the archive ends early" + At(offset_);
      return false;
    }
    const std::size_t variable_bytes = Le16(entry.data() + 51);
    std::vector<std::uint8_t> variable(variable_bytes);
    if (ReadFully(source_, offset_ + kLongEntryBytes, variable.data(), variable.size()) <
        variable.size()) {
      reason = "the archive ends early" + At(offset_);
      return false;
    }
    if (variable_bytes >= 2) {
      const std::size_t long_name_bytes = variable[0];
      const std::size_t folder_bytes = variable[1];
      if (2 + long_name_bytes + folder_bytes > variable_bytes) {
        reason = "a damaged directory entry" + At(offset_);
        return false;
      }
      if (long_name_bytes > 0)
        name = TextOf(variable.data() + 2, long_name_bytes);
      const std::string folder = TextOf(variable.data() + 2 + long_name_bytes, folder_bytes);
      if (!folder.empty())
        name = folder + "/" + name;
    }
  }
  member.name = name;
  member.decodable = method == 0 || method == 2;
  return true;
}

bool ZooReader::Next(ArchiveMember& member, std::string& reason) {
  reason.clear();
  for (;;) {
    if (ended_) {
      reason = end_reason_;
      return false;
    }
    if (members_ == kMaxArchiveMembers) {
      End("more than 65536 members: the rest not listed");
      continue;
    }
    bool deleted = false;
    std::uint64_t next = 0;
    std::string entry_reason;
    if (!ReadEntry(member, deleted, next, entry_reason)) {
      End(entry_reason);
      continue;
    }
    offset_ = next;
    if (deleted)
      continue;
    ++members_;
    return true;
  }
}

DecodeResult ZooReader::Decode(const ArchiveMember& member, const ByteSink& sink) {
  DecodeResult result;
  result.status = DecodeStatus::NotDecoded;
  if (!member.decodable) {
    result.reason = member.method;
    return result;
  }
  result.reason = RefusedClaim(member.bytes, member.packed_bytes, decoded_bytes_);
  if (!result.reason.empty())
    return result;

  MemberCheck check(sink, CrcKind::Crc16, member.bytes);
  if (member.method_code == 0)
    result = CopyStored(source_, member.data_offset, member.packed_bytes, member.bytes,
                        check.Sink());
  else
    result = DecodeLzhHuffman(source_, member.data_offset, member.packed_bytes, member.bytes, kLh5,
                              check.Sink());
  decoded_bytes_ += check.Count();
  return check.Finish(result, member.bytes, member.stored_crc);
}

}  // namespace

bool LooksLikeZoo(std::span<const std::uint8_t> head) {
  return head.size() >= 24 && Le32(head.data() + 20) == kZooTag;
}

std::unique_ptr<ArchiveReader> OpenZooArchive(ByteSource& source) {
  std::array<std::uint8_t, 24> head{};
  if (ReadFully(source, 0, head.data(), head.size()) < head.size() || !LooksLikeZoo(head))
    return nullptr;
  return std::make_unique<ZooReader>(source);
}

}  // namespace platform::archives
