// Listing ARC and PAK archives from their member headers, and decoding
// their members through the method's decoder.
#include "platform/archives/arc_reader.h"

#include <array>
#include <string>

#include "platform/archives/arc_rle.h"
#include "platform/archives/lzw_decoder.h"
#include "platform/archives/member_decoding.h"
#include "platform/archives/squeeze_decoder.h"

namespace platform::archives {

namespace {

constexpr std::uint8_t kHeaderMark = 0x1A;
constexpr std::uint8_t kPakRecordMark = 0xFE;
constexpr std::size_t kOldHeaderBytes = 25;  // method 1: no decoded size
constexpr std::size_t kHeaderBytes = 29;
constexpr std::size_t kNameBytes = 13;
constexpr int kLastArcMethod = 9;
constexpr int kLastPakMethod = 11;

struct MethodInfo {
  const char* name;
  bool decodable;
  // At most how many bytes one stored byte may decode to.
  std::uint64_t max_expansion;
};

MethodInfo Method(int code) {
  switch (code) {
    case 1:
    case 2:
      return {"stored", true, 1};
    case 3:
      return {"packed", true, 128};
    case 4:
      return {"squeezed", true, 1024};
    case 5:
    case 6:
    case 7:
      return {"crunched", false, 0};
    case 8:
      return {"crunched", true, std::uint64_t{1} << 19};
    case 9:
      return {"squashed", true, 8192};
    case 10:
      return {"crushed", false, 0};
    case 11:
      return {"distilled", false, 0};
    default:
      return {nullptr, false, 0};
  }
}

// A few bytes any method may make beyond its ratio: a first code, a tree.
constexpr std::uint64_t kExpansionSlackBytes = 4096;

class ArcReader : public ArchiveReader {
 public:
  explicit ArcReader(ByteSource& source) : source_(source) { is_pak_ = ScanForPak(); }

  std::string Format() const override { return is_pak_ ? "PAK" : "ARC"; }

  bool Next(ArchiveMember& member, std::string& reason) override {
    reason.clear();
    if (done_)
      return false;
    if (listed_ == kMaxArchiveMembers) {
      done_ = true;
      reason = "more than " + std::to_string(kMaxArchiveMembers) + " members";
      return false;
    }
    std::uint64_t next = 0;
    if (!ReadHeader(offset_, member, next, reason)) {
      done_ = true;
      return false;
    }
    offset_ = next;
    ++listed_;
    return true;
  }

  DecodeResult Decode(const ArchiveMember& member, const ByteSink& sink) override;

 private:
  // Reads the header at offset into member and sets next to the offset of
  // the header after it; false at the end mark or at a header that does
  // not fit, with reason set for the latter.
  bool ReadHeader(std::uint64_t offset, ArchiveMember& member, std::uint64_t& next,
                  std::string& reason);
  // Whether the archive shows PAK's methods or its records after the end mark.
  bool ScanForPak();

  ByteSource& source_;
  bool is_pak_ = false;
  bool done_ = false;
  std::uint64_t offset_ = 0;
  std::uint64_t listed_ = 0;
  DecodingBudget budget_;
};

bool ArcReader::ReadHeader(std::uint64_t offset, ArchiveMember& member, std::uint64_t& next,
                           std::string& reason) {
  const std::uint64_t size = source_.Size();
  if (offset > size) {
    reason = "the archive ends inside its last member's data";
    return false;
  }
  std::array<std::uint8_t, kHeaderBytes> header{};
  const std::size_t got = source_.ReadAt(offset, header.data(), header.size());
  if (got == 0) {
    reason = "the archive ends without its end mark";
    return false;
  }
  if (header[0] != kHeaderMark) {
    reason = "no member header at byte " + std::to_string(offset);
    return false;
  }
  if (got < 2) {
    reason = "the archive ends inside a member header at byte " + std::to_string(offset);
    return false;
  }
  const int method = header[1];
  if (method == 0)
    return false;
  const std::size_t header_bytes = method == 1 ? kOldHeaderBytes : kHeaderBytes;
  if (got < header_bytes) {
    reason = "the archive ends inside a member header at byte " + std::to_string(offset);
    return false;
  }

  member = ArchiveMember{};
  std::size_t name_length = 0;
  while (name_length < kNameBytes && header[2 + name_length] != 0)
    ++name_length;
  member.name.assign(reinterpret_cast<const char*>(&header[2]), name_length);
  member.packed_bytes = Le32(&header[15]);
  member.dos_date_time = static_cast<std::uint32_t>(Le16(&header[19])) << 16 | Le16(&header[21]);
  member.crc_kind = CrcKind::Crc16;
  member.stored_crc = Le16(&header[23]);
  member.bytes = method == 1 ? member.packed_bytes : Le32(&header[25]);
  member.method_code = static_cast<std::uint32_t>(method);
  const MethodInfo info = Method(method);
  member.method = info.name != nullptr ? info.name : "method " + std::to_string(method);
  member.decodable = info.decodable;
  member.data_offset = offset + header_bytes;
  next = member.data_offset + member.packed_bytes;
  return true;
}

bool ArcReader::ScanForPak() {
  std::uint64_t offset = 0;
  for (std::uint64_t count = 0; count <= kMaxArchiveMembers; ++count) {
    ArchiveMember member;
    std::uint64_t next = 0;
    std::string reason;
    if (ReadHeader(offset, member, next, reason)) {
      if (member.method_code > kLastArcMethod && member.method_code <= kLastPakMethod)
        return true;
      offset = next;
      continue;
    }
    if (!reason.empty())
      return false;
    // At the end mark: PAK's records follow it.
    std::uint8_t after = 0;
    return source_.ReadAt(offset + 2, &after, 1) == 1 && after == kPakRecordMark;
  }
  return false;
}

// Passes every stored byte on.
StreamStatus CopyStored(PackedInput& in, ByteOutput& out) {
  int byte = 0;
  while ((byte = in.Get()) >= 0) {
    if (!out.Put(static_cast<std::uint8_t>(byte)))
      return StreamStatus::OutputStopped;
  }
  return StreamStatus::Ok;
}

StreamStatus RunMethod(int method, PackedInput& in, MemberOutput& output, std::string& reason) {
  RunLengthExpander runs(output);
  switch (method) {
    case 1:
    case 2:
      return CopyStored(in, output);
    case 3:
      return CopyStored(in, runs);
    case 4:
      return Unsqueeze(in, runs, reason);
    case 8: {
      const int max_bits = in.Get();
      if (max_bits < 0)
        return StreamStatus::EndedEarly;
      if (max_bits < 9 || max_bits > 13) {
        reason = "a code width of " + std::to_string(max_bits) + " bits";
        return StreamStatus::Bad;
      }
      return DecodeDynamicLzw(in, max_bits, runs, reason);
    }
    case 9:
      return DecodeDynamicLzw(in, 13, output, reason);
    default:
      reason = "not a decoded method";
      return StreamStatus::Bad;
  }
}

DecodeResult ArcReader::Decode(const ArchiveMember& member, const ByteSink& sink) {
  DecodeResult result;
  const int method = static_cast<int>(member.method_code);
  const MethodInfo info = Method(method);
  if (!info.decodable) {
    result.status = DecodeStatus::NotDecoded;
    result.reason = "the method (" + member.method + ", " + std::to_string(method) +
                    ") is not decoded";
    return result;
  }
  if (member.bytes > member.packed_bytes * info.max_expansion + kExpansionSlackBytes) {
    result.status = DecodeStatus::Damaged;
    result.reason = "claims " + std::to_string(member.bytes) + " bytes from " +
                    std::to_string(member.packed_bytes) + ", more than " + member.method +
                    " can make";
    return result;
  }
  PackedInput in(source_, member.data_offset, member.packed_bytes);
  MemberOutput output = budget_.Output(
      sink, CrcKind::Crc16, member.bytes,
      "decodes past its stated " + std::to_string(member.bytes) + " bytes");
  std::string reason;
  const StreamStatus status = RunMethod(method, in, output, reason);
  result = FinishDecoding(status, reason, in, output, true, member.bytes, CrcKind::Crc16,
                          member.stored_crc);
  budget_.Spend(result.bytes_out);
  return result;
}

}  // namespace

bool LooksLikeArc(std::span<const std::uint8_t> head) {
  if (head.size() < 2 || head[0] != kHeaderMark)
    return false;
  if (head[1] == 0)
    return head.size() == 2;
  if (head[1] > kLastPakMethod)
    return false;
  // A name of one to twelve bytes, ended by a zero within its field.
  if (head.size() < 2 + kNameBytes)
    return false;
  if (head[2] == 0)
    return false;
  for (std::size_t i = 0; i < kNameBytes; ++i) {
    if (head[2 + i] == 0)
      return true;
  }
  return false;
}

std::unique_ptr<ArchiveReader> OpenArcArchive(ByteSource& source) {
  return std::make_unique<ArcReader>(source);
}

}  // namespace platform::archives
