/*
 * The LZH reader. Every header starts with its size field and has the
 * method "-xxx-" at byte 2 and its level at byte 20. Level 0 and 1 headers
 * give their size less 2 in byte 0 and a checksum (the sum of those bytes,
 * modulo 256) in byte 1; a level 1 member's stored size counts its
 * extended headers. Level 2's size field (2 bytes) and level 3's (4 bytes,
 * at byte 24) cover the whole header, extended headers too, and a common
 * extended header (type 0) holds the CRC-16 of that header with the CRC as
 * zero. Each extended header is its type, its data, and the size of the
 * next one (2 bytes, or 4 at level 3; 0 ends them); the size counts the
 * whole extended header.
 */
#include "platform/archives/lzh_reader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/archives/archive_crc.h"
#include "platform/archives/decode_bounds.h"
#include "platform/archives/dos_date_time.h"
#include "platform/archives/lzh_huffman_decoder.h"
#include "platform/archives/member_check.h"
#include "platform/archives/member_decoding.h"
#include "platform/archives/stored_copy.h"

namespace platform::archives {

namespace {

constexpr std::size_t kLevel0MinBytes = 22;  // through the name's length
constexpr std::size_t kLevel2BaseBytes = 26;
constexpr std::size_t kLevel3BaseBytes = 32;
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::uint64_t kSfxScanBytes = 1u << 20;

constexpr std::uint8_t kCommonExtension = 0x00;
constexpr std::uint8_t kFileNameExtension = 0x01;
constexpr std::uint8_t kDirectoryExtension = 0x02;
constexpr std::uint8_t kUnixTimeExtension = 0x54;
constexpr std::uint8_t kDirectorySeparator = 0xFF;

std::string At(std::uint64_t offset) {
  return " at byte " + std::to_string(offset);
}

// Whether bytes hold a method field: '-', three letters or digits, '-'.
bool MethodField(const std::uint8_t* bytes) {
  if (bytes[0] != '-' || bytes[4] != '-' || bytes[1] != 'l')
    return false;
  auto plain = [](std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  return plain(bytes[2]) && plain(bytes[3]);
}

enum class LzhMethod : std::uint8_t { Stored, Directory, Lh5, Lh6, Lh7, Other };

LzhMethod MethodOf(const std::string& name) {
  if (name == "-lh0-" || name == "-lz4-")
    return LzhMethod::Stored;
  if (name == "-lhd-")
    return LzhMethod::Directory;
  if (name == "-lh5-")
    return LzhMethod::Lh5;
  if (name == "-lh6-")
    return LzhMethod::Lh6;
  if (name == "-lh7-")
    return LzhMethod::Lh7;
  return LzhMethod::Other;
}

enum class HeaderRead : std::uint8_t { Ok, End, Damaged };

// What the extended headers add.
struct Extensions {
  std::string file_name;
  std::string directory;
  bool has_file_name = false;
  std::uint32_t unix_time = 0;
  bool has_unix_time = false;
  bool has_header_crc = false;
  std::uint16_t header_crc = 0;
  std::size_t header_crc_at = 0;  // where in the header bytes it is
};

// Reads the chain of extended headers in header from at, the first of
// first_size bytes; false when one does not fit inside header.
bool ReadExtensions(std::span<const std::uint8_t> header, std::size_t at, std::uint64_t first_size,
                    unsigned size_bytes, Extensions& extensions) {
  std::uint64_t size = first_size;
  while (size != 0) {
    if (size < 1 + size_bytes || size > header.size() || at > header.size() - size)
      return false;
    const std::uint8_t* bytes = header.data() + at;
    const std::size_t data_bytes = static_cast<std::size_t>(size) - 1 - size_bytes;
    const std::uint8_t* data = bytes + 1;
    switch (bytes[0]) {
      case kCommonExtension:
        if (data_bytes >= 2) {
          extensions.has_header_crc = true;
          extensions.header_crc = Le16(data);
          extensions.header_crc_at = at + 1;
        }
        break;
      case kFileNameExtension:
        extensions.file_name.assign(data, data + data_bytes);
        extensions.has_file_name = true;
        break;
      case kDirectoryExtension:
        extensions.directory.assign(data, data + data_bytes);
        break;
      case kUnixTimeExtension:
        if (data_bytes >= 4) {
          extensions.unix_time = Le32(data);
          extensions.has_unix_time = true;
        }
        break;
      default:
        break;
    }
    at += static_cast<std::size_t>(size);
    size = size_bytes == 4 ? Le32(bytes + size - 4) : Le16(bytes + size - 2);
  }
  return true;
}

// A header read whole.
struct LzhHeader {
  ArchiveMember member;
  std::uint64_t next_offset = 0;  // of the header after the member's data
};

// Reads the header at offset of source; Damaged with reason when it does
// not fit or its check does not match.
HeaderRead ReadHeader(ByteSource& source, std::uint64_t offset, LzhHeader& header,
                      std::string& reason) {
  std::array<std::uint8_t, 32> base{};
  const std::size_t got =
      offset >= source.Size() ? 0 : source.ReadAt(offset, base.data(), base.size());
  if (got == 0 || base[0] == 0)
    return HeaderRead::End;  // the end mark, or an archive ending at a member's end
  if (got < kLevel0MinBytes || !MethodField(&base[2])) {
    reason = (got < kLevel0MinBytes ? "the archive ends early" : "a damaged header") + At(offset);
    return HeaderRead::Damaged;
  }
  const unsigned level = base[20];
  std::size_t header_bytes = 0;
  switch (level) {
    case 0:
    case 1:
      header_bytes = base[0] + 2u;
      break;
    case 2:
      header_bytes = Le16(&base[0]);
      break;
    case 3:
      header_bytes = got >= kLevel3BaseBytes && Le16(&base[0]) == 4 ? Le32(&base[24]) : 0;
      break;
    default:
      reason = "a header of unknown level " + std::to_string(level) + At(offset);
      return HeaderRead::Damaged;
  }
  const std::size_t least = level == 0 || level == 1 ? kLevel0MinBytes + 2
                            : level == 2             ? kLevel2BaseBytes
                                                     : kLevel3BaseBytes;
  if (header_bytes < least || header_bytes > kMaxHeaderBytes) {
    reason = "a damaged header" + At(offset);
    return HeaderRead::Damaged;
  }
  std::vector<std::uint8_t> bytes(header_bytes);
  if (!ReadExactly(source, offset, bytes.data(), bytes.size())) {
    reason = "the archive ends early" + At(offset);
    return HeaderRead::Damaged;
  }

  ArchiveMember& member = header.member;
  member = ArchiveMember{};
  member.method.assign(bytes.begin() + 2, bytes.begin() + 7);
  member.packed_bytes = Le32(&bytes[7]);
  member.bytes = Le32(&bytes[11]);
  member.crc_kind = CrcKind::Crc16;
  Extensions extensions;
  std::uint64_t extension_bytes = 0;  // of a level 1 header, counted in its packed size
  std::string name;
  std::uint64_t data_offset = offset + header_bytes;

  if (level <= 1) {
    unsigned sum = 0;
    for (std::size_t i = 2; i < bytes.size(); ++i)
      sum += bytes[i];
    if ((sum & 0xFF) != bytes[1]) {
      reason = "a header whose checksum does not match" + At(offset);
      return HeaderRead::Damaged;
    }
    const std::size_t name_bytes = bytes[21];
    const std::size_t after_name = kLevel0MinBytes + name_bytes;
    const std::size_t needed = after_name + (level == 1 ? 5 : 0);
    if (needed > bytes.size()) {
      reason = "a damaged header" + At(offset);
      return HeaderRead::Damaged;
    }
    name.assign(bytes.begin() + kLevel0MinBytes, bytes.begin() + static_cast<long>(after_name));
    member.dos_date_time = Le32(&bytes[15]);
    if (after_name + 2 <= bytes.size())
      member.stored_crc = Le16(&bytes[after_name]);
    else
      member.crc_kind = CrcKind::None;
    if (level == 1) {
      // The extended headers follow the base header, before the data.
      std::uint64_t size = Le16(&bytes[after_name + 3]);
      std::vector<std::uint8_t> chain;
      std::uint64_t at = data_offset;
      while (size != 0) {
        if (size < 3 || chain.size() + size > kMaxHeaderBytes) {
          reason = "a damaged extended header" + At(at);
          return HeaderRead::Damaged;
        }
        const std::size_t start = chain.size();
        chain.resize(start + static_cast<std::size_t>(size));
        if (!ReadExactly(source, at, chain.data() + start, static_cast<std::size_t>(size))) {
          reason = "the archive ends early" + At(at);
          return HeaderRead::Damaged;
        }
        at += size;
        size = Le16(chain.data() + chain.size() - 2);
      }
      if (!ReadExtensions(chain, 0, chain.size() == 0 ? 0 : Le16(&bytes[after_name + 3]), 2,
                          extensions)) {
        reason = "a damaged extended header" + At(data_offset);
        return HeaderRead::Damaged;
      }
      extension_bytes = chain.size();
      if (extension_bytes > member.packed_bytes) {
        reason = "a damaged header" + At(offset);
        return HeaderRead::Damaged;
      }
      member.packed_bytes -= extension_bytes;
      data_offset += extension_bytes;
    }
  } else {
    const unsigned size_bytes = level == 2 ? 2 : 4;
    const std::size_t first_at = level == 2 ? 24 : 28;
    const std::uint64_t first_size = level == 2 ? Le16(&bytes[24]) : Le32(&bytes[28]);
    if (!ReadExtensions(bytes, first_at + size_bytes, first_size, size_bytes, extensions)) {
      reason = "a damaged extended header" + At(offset);
      return HeaderRead::Damaged;
    }
    if (extensions.has_header_crc) {
      std::vector<std::uint8_t> zeroed = bytes;
      zeroed[extensions.header_crc_at] = zeroed[extensions.header_crc_at + 1] = 0;
      if (Crc16(0, zeroed) != extensions.header_crc) {
        reason = "a header whose CRC does not match" + At(offset);
        return HeaderRead::Damaged;
      }
    }
    member.stored_crc = Le16(&bytes[21]);
    member.dos_date_time = DosDateTimeOfUnix(Le32(&bytes[15]));
  }
  if (extensions.has_unix_time && level <= 1 && member.dos_date_time == 0)
    member.dos_date_time = DosDateTimeOfUnix(extensions.unix_time);
  if (extensions.has_file_name)
    name = extensions.file_name;
  std::string directory = extensions.directory;
  std::replace(directory.begin(), directory.end(), static_cast<char>(kDirectorySeparator), '\\');
  if (!directory.empty() && directory.back() != '\\' && !name.empty())
    directory += '\\';
  member.name = directory + name;

  const LzhMethod method = MethodOf(member.method);
  member.method_code = static_cast<std::uint32_t>(method);
  member.decodable = method != LzhMethod::Other;
  if (method == LzhMethod::Directory)
    member.note = "a directory";
  member.data_offset = data_offset;
  header.next_offset = data_offset + member.packed_bytes;
  return HeaderRead::Ok;
}

// Where the first sound header of a program with an archive inside starts, or -1.
std::int64_t FindFirstHeader(ByteSource& source) {
  const std::uint64_t end = std::min<std::uint64_t>(source.Size(), kSfxScanBytes);
  std::vector<std::uint8_t> block(64 * 1024);
  for (std::uint64_t start = 0; start < end; start += block.size() - 4) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - start));
    const std::size_t got = source.ReadAt(start, block.data(), want);
    for (std::size_t i = 2; i + 5 <= got; ++i) {
      if (!MethodField(&block[i]))
        continue;
      LzhHeader header;
      std::string reason;
      if (ReadHeader(source, start + i - 2, header, reason) == HeaderRead::Ok)
        return static_cast<std::int64_t>(start + i - 2);
    }
    if (got < want || got <= 4)
      break;
  }
  return -1;
}

class LzhReader : public ArchiveReader {
 public:
  LzhReader(ByteSource& source, std::uint64_t first_offset)
      : source_(source), offset_(first_offset) {}

  std::string Format() const override { return "LZH"; }
  bool Next(ArchiveMember& member, std::string& reason) override;
  DecodeResult Decode(const ArchiveMember& member, const ByteSink& sink) override;

 private:
  ByteSource& source_;
  std::uint64_t offset_;  // of the next header
  bool ended_ = false;
  std::string end_reason_;
  std::uint64_t members_ = 0;
  std::uint64_t decoded_bytes_ = 0;
};

bool LzhReader::Next(ArchiveMember& member, std::string& reason) {
  reason.clear();
  if (!ended_ && members_ == kMaxArchiveMembers) {
    ended_ = true;
    end_reason_ = "more than 65536 members: the rest not listed";
  }
  if (!ended_) {
    LzhHeader header;
    const HeaderRead read = ReadHeader(source_, offset_, header, end_reason_);
    if (read == HeaderRead::Ok) {
      member = header.member;
      offset_ = header.next_offset;
      ++members_;
      return true;
    }
    ended_ = true;
  }
  reason = end_reason_;
  return false;
}

DecodeResult LzhReader::Decode(const ArchiveMember& member, const ByteSink& sink) {
  DecodeResult result;
  result.status = DecodeStatus::NotDecoded;
  const LzhMethod method = static_cast<LzhMethod>(member.method_code);
  if (!member.decodable || method == LzhMethod::Other) {
    result.reason = member.method;
    return result;
  }
  result.reason = RefusedClaim(member.bytes, member.packed_bytes, decoded_bytes_);
  if (!result.reason.empty())
    return result;

  MemberCheck check(sink, member.crc_kind, member.bytes);
  switch (method) {
    case LzhMethod::Lh5:
    case LzhMethod::Lh6:
    case LzhMethod::Lh7: {
      const LzhParameters& parameters = method == LzhMethod::Lh5   ? kLh5
                                        : method == LzhMethod::Lh6 ? kLh6
                                                                   : kLh7;
      result = DecodeLzhHuffman(source_, member.data_offset, member.packed_bytes, member.bytes,
                                parameters, check.Sink());
      break;
    }
    default:
      result =
          CopyStored(source_, member.data_offset, member.packed_bytes, member.bytes, check.Sink());
      break;
  }
  decoded_bytes_ += check.Count();
  return check.Finish(result, member.bytes, member.stored_crc);
}

}  // namespace

bool LooksLikeLzh(std::span<const std::uint8_t> head) {
  if (head.size() < kLevel0MinBytes || !MethodField(&head[2]) || head[20] > 3)
    return false;
  MemorySource source(head);
  LzhHeader header;
  std::string reason;
  // A header longer than head is taken on its method field and level alone.
  return ReadHeader(source, 0, header, reason) == HeaderRead::Ok ||
         reason.find("ends early") != std::string::npos;
}

std::unique_ptr<ArchiveReader> OpenLzhArchive(ByteSource& source) {
  std::array<std::uint8_t, kLevel0MinBytes> head{};
  if (!ReadExactly(source, 0, head.data(), head.size()))
    return nullptr;
  if (MethodField(&head[2]))
    return std::make_unique<LzhReader>(source, 0);
  const bool program = (head[0] == 'M' && head[1] == 'Z') ||
                       (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F');
  if (!program)
    return nullptr;
  const std::int64_t first = FindFirstHeader(source);
  if (first < 0)
    return nullptr;
  return std::make_unique<LzhReader>(source, static_cast<std::uint64_t>(first));
}

}  // namespace platform::archives
