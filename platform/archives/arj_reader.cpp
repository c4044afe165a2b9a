/*
 * The ARJ reader. Offsets inside a basic header count from its
 * first_hdr_size byte (after the 2-byte id and the 2-byte size); its CRC-32
 * covers those size bytes. Extended headers after it (a 2-byte size, the
 * bytes, a CRC-32; size 0 ends them) are skipped.
 */
#include "platform/archives/arj_reader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/archives/archive_crc.h"
#include "platform/archives/arj_fastest_decoder.h"
#include "platform/archives/decode_bounds.h"
#include "platform/archives/dos_date_time.h"
#include "platform/archives/lzh_huffman_decoder.h"
#include "platform/archives/member_check.h"
#include "platform/archives/stored_copy.h"

namespace platform::archives {

namespace {

constexpr std::uint8_t kIdLow = 0x60;
constexpr std::uint8_t kIdHigh = 0xEA;
constexpr std::size_t kMaxBasicHeaderBytes = 2600;
constexpr std::size_t kMinFirstHeaderBytes = 30;
constexpr std::uint64_t kSfxScanBytes = 1u << 20;

constexpr std::uint8_t kGarbledFlag = 0x01;
constexpr std::uint8_t kVolumeFlag = 0x04;   // continues on the next volume
constexpr std::uint8_t kExtFileFlag = 0x08;  // continued from the volume before

constexpr std::uint8_t kHostUnix = 2;
constexpr std::uint8_t kMainHeaderType = 2;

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

// A basic header read whole and checked.
struct BasicHeader {
  std::vector<std::uint8_t> bytes;  // from first_hdr_size through the comment
  std::uint64_t end_offset = 0;     // just after its CRC
};

enum class HeaderRead : std::uint8_t { Ok, End, Damaged };

// Checks the fixed part of a basic header in bytes (id, size, first_hdr_size, CRC).
bool SoundHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != kIdLow || bytes[1] != kIdHigh)
    return false;
  const std::size_t size = Le16(bytes.data() + 2);
  if (size < kMinFirstHeaderBytes || size > kMaxBasicHeaderBytes || bytes.size() < 4 + size + 4)
    return false;
  if (bytes[4] < kMinFirstHeaderBytes || bytes[4] > size)
    return false;
  return Crc32(0, bytes.subspan(4, size)) == Le32(bytes.data() + 4 + size);
}

// Whether a main header (type 2) that checks starts at bytes' first byte.
bool SoundMainHeader(std::span<const std::uint8_t> bytes) {
  return SoundHeader(bytes) && bytes[4 + 6] == kMainHeaderType;
}

std::size_t ReadFully(ByteSource& source, std::uint64_t offset, std::uint8_t* buffer,
                      std::size_t size) {
  return offset >= source.Size() ? 0 : source.ReadAt(offset, buffer, size);
}

// Where the main header of a program with an ARJ archive inside starts, or -1.
std::int64_t FindMainHeader(ByteSource& source) {
  const std::uint64_t end = std::min<std::uint64_t>(source.Size(), kSfxScanBytes);
  std::vector<std::uint8_t> block(64 * 1024);
  std::vector<std::uint8_t> header(4 + kMaxBasicHeaderBytes + 4);
  for (std::uint64_t start = 0; start + 1 < end; start += block.size() - 1) {
    const std::size_t got = ReadFully(source, start, block.data(),
                                      static_cast<std::size_t>(std::min<std::uint64_t>(
                                          block.size(), end - start)));
    for (std::size_t i = 0; i + 1 < got; ++i) {
      if (block[i] != kIdLow || block[i + 1] != kIdHigh)
        continue;
      const std::size_t have = ReadFully(source, start + i, header.data(), header.size());
      if (SoundMainHeader(std::span<const std::uint8_t>(header.data(), have)))
        return static_cast<std::int64_t>(start + i);
    }
    if (got < 2)
      break;
  }
  return -1;
}

std::string MethodName(std::uint8_t method) {
  if (method == 0)
    return "stored";
  return "method " + std::to_string(method);
}

class ArjReader : public ArchiveReader {
 public:
  ArjReader(ByteSource& source, std::uint64_t main_offset) : source_(source), offset_(main_offset) {
    BasicHeader main;
    std::string reason;
    if (ReadHeader(main, reason) != HeaderRead::Ok || main.bytes[6] != kMainHeaderType)
      End(reason.empty() ? "a damaged main header" + At(main_offset) : reason);
  }

  std::string Format() const override { return "ARJ"; }
  bool Next(ArchiveMember& member, std::string& reason) override;
  DecodeResult Decode(const ArchiveMember& member, const ByteSink& sink) override;

 private:
  HeaderRead ReadHeader(BasicHeader& header, std::string& reason);
  bool MemberOf(const BasicHeader& header, std::uint64_t header_offset, ArchiveMember& member,
                std::string& reason) const;
  void End(const std::string& reason) {
    ended_ = true;
    end_reason_ = reason;
  }

  ByteSource& source_;
  std::uint64_t offset_;  // of the next header
  bool ended_ = false;
  std::string end_reason_;
  std::uint64_t members_ = 0;
  std::uint64_t decoded_bytes_ = 0;
};

HeaderRead ArjReader::ReadHeader(BasicHeader& header, std::string& reason) {
  const std::uint64_t start = offset_;
  std::array<std::uint8_t, 4> lead{};
  const std::size_t got = ReadFully(source_, start, lead.data(), lead.size());
  if (got < lead.size()) {
    reason = "the archive ends early" + At(start);
    return HeaderRead::Damaged;
  }
  if (lead[0] != kIdLow || lead[1] != kIdHigh) {
    reason = "a damaged header" + At(start);
    return HeaderRead::Damaged;
  }
  const std::size_t size = Le16(lead.data() + 2);
  if (size == 0)
    return HeaderRead::End;
  if (size < kMinFirstHeaderBytes || size > kMaxBasicHeaderBytes) {
    reason = "a damaged header" + At(start);
    return HeaderRead::Damaged;
  }
  header.bytes.resize(size + 4);
  if (ReadFully(source_, start + 4, header.bytes.data(), header.bytes.size()) <
      header.bytes.size()) {
    reason = "the archive ends early" + At(start);
    return HeaderRead::Damaged;
  }
  const std::uint32_t stored_crc = Le32(header.bytes.data() + size);
  header.bytes.resize(size);
  if (Crc32(0, header.bytes) != stored_crc) {
    reason = "a header whose CRC does not match" + At(start);
    return HeaderRead::Damaged;
  }
  if (header.bytes[0] < kMinFirstHeaderBytes || header.bytes[0] > size) {
    reason = "a damaged header" + At(start);
    return HeaderRead::Damaged;
  }
  std::uint64_t next = start + 4 + size + 4;
  for (;;) {
    std::array<std::uint8_t, 2> extended{};
    if (ReadFully(source_, next, extended.data(), extended.size()) < extended.size()) {
      reason = "the archive ends early" + At(next);
      return HeaderRead::Damaged;
    }
    const std::uint16_t extended_size = Le16(extended.data());
    next += 2;
    if (extended_size == 0)
      break;
    next += extended_size + 4u;
    if (next > source_.Size()) {
      reason = "the archive ends early" + At(start);
      return HeaderRead::Damaged;
    }
  }
  header.end_offset = next;
  offset_ = next;
  return HeaderRead::Ok;
}

bool ArjReader::MemberOf(const BasicHeader& header, std::uint64_t header_offset,
                         ArchiveMember& member, std::string& reason) const {
  const std::vector<std::uint8_t>& bytes = header.bytes;
  const std::uint8_t host = bytes[3];
  const std::uint8_t flags = bytes[4];
  const std::uint8_t method = bytes[5];
  const std::uint8_t type = bytes[6];
  const auto name_end = std::find(bytes.begin() + bytes[0], bytes.end(), 0);
  if (name_end == bytes.end()) {
    reason = "a damaged header" + At(header_offset);
    return false;
  }
  member = ArchiveMember{};
  member.name.assign(bytes.begin() + bytes[0], name_end);
  const std::uint32_t time = Le32(bytes.data() + 8);
  member.dos_date_time = host == kHostUnix ? DosDateTimeOfUnix(time) : time;
  member.packed_bytes = Le32(bytes.data() + 12);
  member.bytes = Le32(bytes.data() + 16);
  member.crc_kind = CrcKind::Crc32;
  member.stored_crc = Le32(bytes.data() + 20);
  member.method_code = method;
  member.method = MethodName(method);
  member.encrypted = (flags & kGarbledFlag) != 0;
  member.data_offset = header.end_offset;

  std::vector<std::string> notes;
  if (type == 3)
    notes.push_back("a directory");
  else if (type == 4)
    notes.push_back("a volume label");
  else if (type == 5)
    notes.push_back("a chapter label");
  if (member.encrypted)
    notes.push_back("garbled");
  if ((flags & kExtFileFlag) != 0)
    notes.push_back("continued from the volume before");
  if ((flags & kVolumeFlag) != 0)
    notes.push_back("continues on the next volume");
  for (const std::string& note : notes)
    member.note += (member.note.empty() ? "" : "; ") + note;

  const bool split = (flags & (kVolumeFlag | kExtFileFlag)) != 0;
  member.decodable = method <= 4 && !member.encrypted && !split;
  return true;
}

bool ArjReader::Next(ArchiveMember& member, std::string& reason) {
  reason.clear();
  if (ended_) {
    reason = end_reason_;
    return false;
  }
  if (members_ == kMaxArchiveMembers) {
    End("more than 65536 members: the rest not listed");
    reason = end_reason_;
    return false;
  }
  const std::uint64_t header_offset = offset_;
  BasicHeader header;
  const HeaderRead read = ReadHeader(header, reason);
  if (read != HeaderRead::Ok || !MemberOf(header, header_offset, member, reason)) {
    End(reason);
    return false;
  }
  ++members_;
  offset_ = member.data_offset + member.packed_bytes;
  return true;
}

DecodeResult ArjReader::Decode(const ArchiveMember& member, const ByteSink& sink) {
  DecodeResult result;
  result.status = DecodeStatus::NotDecoded;
  if (member.encrypted) {
    result.reason = "garbled";
    return result;
  }
  if (!member.decodable) {
    result.reason = member.note.find("volume") != std::string::npos ? "split across volumes"
                                                                       : member.method;
    return result;
  }
  result.reason = RefusedClaim(member.bytes, member.packed_bytes, decoded_bytes_);
  if (!result.reason.empty())
    return result;

  MemberCheck check(sink, CrcKind::Crc32, member.bytes);
  switch (member.method_code) {
    case 0:
      result = CopyStored(source_, member.data_offset, member.packed_bytes, member.bytes,
                          check.Sink());
      break;
    case 4:
      result = DecodeArjFastest(source_, member.data_offset, member.packed_bytes, member.bytes,
                                check.Sink());
      break;
    default:
      result = DecodeLzhHuffman(source_, member.data_offset, member.packed_bytes, member.bytes,
                                kArjLzh, check.Sink());
      break;
  }
  decoded_bytes_ += check.Count();
  return check.Finish(result, member.bytes, member.stored_crc);
}

}  // namespace

bool LooksLikeArj(std::span<const std::uint8_t> head) {
  if (head.size() >= 4 && head[0] == kIdLow && head[1] == kIdHigh) {
    const std::size_t size = Le16(head.data() + 2);
    if (size < kMinFirstHeaderBytes || size > kMaxBasicHeaderBytes)
      return false;
    return head.size() < 4 + size + 4 || SoundMainHeader(head);
  }
  const bool program = head.size() >= 4 && ((head[0] == 'M' && head[1] == 'Z') ||
                                            (head[0] == 0x7F && head[1] == 'E' &&
                                             head[2] == 'L' && head[3] == 'F'));
  if (!program)
    return false;
  for (std::size_t i = 0; i + 1 < head.size(); ++i)
    if (head[i] == kIdLow && head[i + 1] == kIdHigh && SoundMainHeader(head.subspan(i)))
      return true;
  return false;
}

std::unique_ptr<ArchiveReader> OpenArjArchive(ByteSource& source) {
  std::array<std::uint8_t, 4> lead{};
  const std::size_t got = ReadFully(source, 0, lead.data(), lead.size());
  if (got >= 2 && lead[0] == kIdLow && lead[1] == kIdHigh)
    return std::make_unique<ArjReader>(source, 0);
  const bool program = got == 4 && ((lead[0] == 'M' && lead[1] == 'Z') ||
                                    (lead[0] == 0x7F && lead[1] == 'E' && lead[2] == 'L' &&
                                     lead[3] == 'F'));
  if (!program)
    return nullptr;
  const std::int64_t main_offset = FindMainHeader(source);
  if (main_offset < 0)
    return nullptr;
  return std::make_unique<ArjReader>(source, static_cast<std::uint64_t>(main_offset));
}

}  // namespace platform::archives
