// The one member of a squeezed file, decoded by the squeeze decoder.
#include "platform/archives/squeezed_file.h"

#include <string>

#include "platform/archives/arc_rle.h"
#include "platform/archives/member_decoding.h"
#include "platform/archives/squeeze_decoder.h"

namespace platform::archives {

namespace {

constexpr std::uint8_t kMagicLow = 0x76;
constexpr std::uint8_t kMagicHigh = 0xFF;
constexpr std::size_t kFixedBytes = 4;
// Longer than any name SQ wrote (a CP/M or DOS name, a date stamp after it).
constexpr std::size_t kMaxNameBytes = 255;
// At most how many bytes one stored byte may decode to (as ARC's method 4).
constexpr std::uint64_t kMaxExpansion = 1024;
constexpr std::uint64_t kExpansionSlackBytes = 4096;

class SqueezedReader : public ArchiveReader {
 public:
  explicit SqueezedReader(ByteSource& source) : source_(source) {}

  std::string Format() const override { return "squeezed"; }

  bool Next(ArchiveMember& member, std::string& reason) override;
  DecodeResult Decode(const ArchiveMember& member, const ByteSink& sink) override;

 private:
  ByteSource& source_;
  bool listed_ = false;
  DecodingBudget budget_;
};

bool SqueezedReader::Next(ArchiveMember& member, std::string& reason) {
  reason.clear();
  if (listed_)
    return false;
  listed_ = true;
  std::uint8_t header[kFixedBytes + kMaxNameBytes + 1] = {};
  const std::size_t got = source_.ReadAt(0, header, sizeof header);
  if (got < kFixedBytes || header[0] != kMagicLow || header[1] != kMagicHigh) {
    reason = "not a squeezed file's header";
    return false;
  }
  std::size_t name_length = 0;
  while (kFixedBytes + name_length < got && header[kFixedBytes + name_length] != 0)
    ++name_length;
  if (kFixedBytes + name_length == got) {
    reason = "the original name is not ended";
    return false;
  }
  member = ArchiveMember{};
  member.name.assign(reinterpret_cast<const char*>(header + kFixedBytes), name_length);
  member.data_offset = kFixedBytes + name_length + 1;
  member.packed_bytes = source_.Size() - member.data_offset;
  member.method = "squeezed";
  member.decodable = true;
  member.crc_kind = CrcKind::Sum16;
  member.stored_crc = Le16(header + 2);
  member.note = "its size is known only by decoding it";
  return true;
}

DecodeResult SqueezedReader::Decode(const ArchiveMember& member, const ByteSink& sink) {
  PackedInput in(source_, member.data_offset, member.packed_bytes);
  const std::uint64_t bound = member.packed_bytes * kMaxExpansion + kExpansionSlackBytes;
  MemberOutput output = budget_.Output(sink, CrcKind::Sum16, bound,
                                       "decodes to more than squeezing can make of " +
                                           std::to_string(member.packed_bytes) + " bytes");
  RunLengthExpander runs(output);
  std::string reason;
  const StreamStatus status = Unsqueeze(in, runs, reason);
  const DecodeResult result = FinishDecoding(status, reason, in, output, false, 0,
                                             CrcKind::Sum16, member.stored_crc);
  budget_.Spend(result.bytes_out);
  return result;
}

}  // namespace

bool LooksLikeSqueezed(std::span<const std::uint8_t> head) {
  if (head.size() < kFixedBytes + 1 || head[0] != kMagicLow || head[1] != kMagicHigh)
    return false;
  // A name of printable bytes, ended within its bound.
  for (std::size_t i = kFixedBytes; i < head.size() && i <= kFixedBytes + kMaxNameBytes; ++i) {
    if (head[i] == 0)
      return i > kFixedBytes;
    if (head[i] < 0x20)
      return false;
  }
  return false;
}

std::unique_ptr<ArchiveReader> OpenSqueezedFile(ByteSource& source) {
  return std::make_unique<SqueezedReader>(source);
}

}  // namespace platform::archives
