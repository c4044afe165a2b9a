/*
 * What every reader of ours shares while it decodes a member: the member's
 * stored bytes read a buffer at a time (PackedInput), decoded bytes passed on
 * a byte at a time (ByteOutput), and the end of the chain (MemberOutput) that
 * sums them, hands them to the caller's sink in pieces, and stops a member
 * that decodes to more than it may, within the bounds of decode_bounds.h.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/archives/archive_reader.h"
#include "platform/archives/decode_bounds.h"

namespace platform::archives {

// A member's stored bytes: size bytes from offset of the source, read ahead
// in one buffer; ends early when the source does.
class PackedInput {
 public:
  PackedInput(ByteSource& source, std::uint64_t offset, std::uint64_t size);

  // The next byte, or -1 at the end of the member's data.
  int Get() {
    if (next_ == filled_ && !Refill())
      return -1;
    return buffer_[next_++];
  }

  // How many bytes Get gives before it reads the source again.
  std::size_t Buffered() const { return filled_ - next_; }
  // The next byte of those buffered (Buffered() > 0).
  std::uint8_t TakeBuffered() { return buffer_[next_++]; }

  // Whether the source ended before the member's stored size.
  bool EndedEarly() const { return ended_early_; }

 private:
  bool Refill();

  ByteSource& source_;
  std::uint64_t offset_;
  std::uint64_t remaining_;
  bool ended_early_ = false;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::array<std::uint8_t, 16384> buffer_{};
};

// Takes decoded bytes one at a time; false means stop decoding.
class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  virtual bool Put(std::uint8_t byte) = 0;
  // As Put for each of count bytes in turn, stopping at the first refused.
  virtual bool PutBytes(const std::uint8_t* bytes, std::size_t count);
};

// How a decoding step ended.
enum class StreamStatus : std::uint8_t {
  Ok,             // the data decoded to its end
  EndedEarly,     // the data ran out before its end
  Bad,            // the data holds what the method cannot hold; reason says what
  OutputStopped,  // the output refused a byte (the sink, or a bound)
};

// The last link: sums the bytes by kind (None sums nothing),
// passes them to sink in pieces, and refuses the byte past limit_bytes, the
// member ending with over_status and over_reason.
class MemberOutput : public ByteOutput {
 public:
  MemberOutput(const ByteSink& sink, CrcKind kind, std::uint64_t limit_bytes,
               DecodeStatus over_status, std::string over_reason);

  bool Put(std::uint8_t byte) override {
    if (stopped_)
      return false;
    if (count_ == limit_bytes_)
      return Refuse(over_status_, over_reason_);
    buffer_[filled_++] = byte;
    ++count_;
    return filled_ < buffer_.size() || Flush();
  }

  bool PutBytes(const std::uint8_t* bytes, std::size_t count) override;

  // Hands on what is still buffered; false when the sink says stop.
  bool Flush();

  std::uint64_t Count() const { return count_; }
  std::uint32_t Check() const { return check_; }
  // Set when a byte was refused: why.
  bool Stopped() const { return stopped_; }
  DecodeStatus StopStatus() const { return stop_status_; }
  const std::string& StopReason() const { return stop_reason_; }

 private:
  bool Refuse(DecodeStatus status, const std::string& reason);

  const ByteSink& sink_;
  CrcKind kind_;
  std::uint64_t limit_bytes_;
  DecodeStatus over_status_;
  std::string over_reason_;
  std::uint64_t count_ = 0;
  std::uint32_t check_ = 0;
  bool stopped_ = false;
  DecodeStatus stop_status_ = DecodeStatus::Ok;
  std::string stop_reason_;
  std::size_t filled_ = 0;
  std::array<std::uint8_t, 16384> buffer_{};
};

// Reads size bytes at offset; false when the source holds fewer.
bool ReadExactly(ByteSource& source, std::uint64_t offset, std::uint8_t* buffer, std::size_t size);

// A 16- or 32-bit value stored low byte first.
inline std::uint16_t Le16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}
inline std::uint32_t Le32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Tracks what an archive has decoded so far against kMaxArchiveDecodedBytes,
// and gives the output bound for a member that claims claimed_bytes (or, when
// its header claims none, may make at most bound_bytes).
class DecodingBudget {
 public:
  // A MemberOutput for a member that may give at most member_limit bytes,
  // member_reason saying what passing it means; the archive's own bound
  // takes over where it is nearer.
  MemberOutput Output(const ByteSink& sink, CrcKind kind, std::uint64_t member_limit,
                      const std::string& member_reason) const;
  void Spend(std::uint64_t bytes) { spent_ += bytes; }

 private:
  std::uint64_t spent_ = 0;
};

// The result of a member's decoding, from how the stream ended and what
// the output holds: checks the decoded size against expected_bytes (when
// size_known) and the check against stored_check (when kind is not None).
DecodeResult FinishDecoding(StreamStatus status, const std::string& bad_reason,
                            const PackedInput& input, MemberOutput& output, bool size_known,
                            std::uint64_t expected_bytes, CrcKind kind, std::uint32_t stored_check);

// A number in hexadecimal as DOS tools print it: "1A2Bh".
std::string Hex16(std::uint32_t value);

}  // namespace platform::archives
