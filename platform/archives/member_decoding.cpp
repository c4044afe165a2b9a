// Reading a member's stored bytes, passing on and checking its decoded ones.
#include "platform/archives/member_decoding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

#include "platform/archives/archive_crc.h"

namespace platform::archives {

PackedInput::PackedInput(ByteSource& source, std::uint64_t offset, std::uint64_t size)
    : source_(source), offset_(offset), remaining_(size) {}

bool PackedInput::Refill() {
  if (remaining_ == 0)
    return false;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
  const std::size_t got = source_.ReadAt(offset_, buffer_.data(), wanted);
  if (got < wanted) {
    ended_early_ = true;
    remaining_ = got;
  }
  offset_ += got;
  remaining_ -= got;
  next_ = 0;
  filled_ = got;
  return got > 0;
}

bool ByteOutput::PutBytes(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!Put(bytes[i]))
      return false;
  }
  return true;
}

MemberOutput::MemberOutput(const ByteSink& sink, CrcKind kind, std::uint64_t limit_bytes,
                           DecodeStatus over_status, std::string over_reason)
    : sink_(sink),
      kind_(kind),
      limit_bytes_(limit_bytes),
      over_status_(over_status),
      over_reason_(std::move(over_reason)) {}

bool MemberOutput::PutBytes(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    if (stopped_)
      return false;
    if (count_ == limit_bytes_)
      return Refuse(over_status_, over_reason_);
    const std::size_t taken = static_cast<std::size_t>(
        std::min<std::uint64_t>({count, buffer_.size() - filled_, limit_bytes_ - count_}));
    std::memcpy(buffer_.data() + filled_, bytes, taken);
    filled_ += taken;
    count_ += taken;
    bytes += taken;
    count -= taken;
    if (filled_ == buffer_.size() && !Flush())
      return false;
  }
  return true;
}

bool MemberOutput::Flush() {
  if (filled_ == 0)
    return !stopped_;
  const std::span<const std::uint8_t> piece(buffer_.data(), filled_);
  filled_ = 0;
  check_ = ContinueCheck(kind_, check_, piece);
  if (!sink_(piece))
    return Refuse(DecodeStatus::Stopped, "");
  return true;
}

bool MemberOutput::Refuse(DecodeStatus status, const std::string& reason) {
  if (!stopped_) {
    stopped_ = true;
    stop_status_ = status;
    stop_reason_ = reason;
  }
  return false;
}

bool ReadExactly(ByteSource& source, std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
  return source.ReadAt(offset, buffer, size) == size;
}

MemberOutput DecodingBudget::Output(const ByteSink& sink, CrcKind kind, std::uint64_t member_limit,
                                    const std::string& member_reason) const {
  const std::uint64_t left = kMaxArchiveDecodedBytes - std::min(spent_, kMaxArchiveDecodedBytes);
  if (left < member_limit)
    return MemberOutput(sink, kind, left, DecodeStatus::NotDecoded,
                        "past the archive's bound of 4 GB decoded");
  return MemberOutput(sink, kind, member_limit, DecodeStatus::Damaged, member_reason);
}

DecodeResult FinishDecoding(StreamStatus status, const std::string& bad_reason,
                            const PackedInput& input, MemberOutput& output, bool size_known,
                            std::uint64_t expected_bytes, CrcKind kind,
                            std::uint32_t stored_check) {
  DecodeResult result;
  // What was decoded within the member's bound reaches the sink, unless the
  // sink itself said stop: the count handed out is the count given.
  if (status != StreamStatus::OutputStopped || output.StopStatus() != DecodeStatus::Stopped)
    output.Flush();
  result.bytes_out = output.Count();
  result.crc = output.Check();
  if (output.Stopped()) {
    result.status = output.StopStatus();
    result.reason = output.StopReason();
  } else if (status == StreamStatus::EndedEarly || input.EndedEarly()) {
    result.status = DecodeStatus::Damaged;
    result.reason = "the data ends early";
  } else if (status == StreamStatus::Bad) {
    result.status = DecodeStatus::Damaged;
    result.reason = bad_reason;
  } else if (size_known && output.Count() != expected_bytes) {
    result.status = DecodeStatus::Damaged;
    result.reason = "decodes to " + std::to_string(output.Count()) + " bytes, not " +
                    std::to_string(expected_bytes);
  } else if (kind != CrcKind::None && output.Check() != stored_check) {
    result.status = DecodeStatus::Damaged;
    result.reason = (kind == CrcKind::Sum16 ? "checksum " : "CRC ") + Hex16(output.Check()) +
                    " does not match the stored " + Hex16(stored_check);
  }
  return result;
}

std::string Hex16(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(value & 0xFFFF));
  return text;
}

}  // namespace platform::archives
