/*
 * The check kept over a member's decoded bytes on their way to the
 * caller's sink: they are counted and summed by the member's CrcKind, and
 * a byte past the member's limit is never handed on (the decoding is
 * stopped there). Finish turns a decoder's result into the member's: too
 * many bytes, too few, or a check that does not match is damage.
 */
#pragma once

#include <cstdint>
#include <string>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

class MemberCheck {
 public:
  // Passes at most limit_bytes bytes on to sink; sink must outlive this.
  MemberCheck(const ByteSink& sink, CrcKind kind, std::uint64_t limit_bytes);
  MemberCheck(const MemberCheck&) = delete;
  MemberCheck& operator=(const MemberCheck&) = delete;

  // The sink to give a decoder: it counts, sums and bounds.
  const ByteSink& Sink() const { return checked_; }
  std::uint64_t Count() const { return count_; }
  std::uint32_t Check() const { return check_; }
  bool OverLimit() const { return over_limit_; }

  // The member's result from the decoder's: Damaged when it decoded past
  // the limit, to fewer than expected_bytes, or to a check other than
  // stored_check; bytes_out and crc as handed on.
  DecodeResult Finish(DecodeResult result, std::uint64_t expected_bytes,
                      std::uint32_t stored_check) const;

 private:
  const ByteSink& sink_;
  CrcKind kind_;
  std::uint64_t limit_bytes_;
  std::uint64_t count_ = 0;
  std::uint32_t check_ = 0;
  bool over_limit_ = false;
  ByteSink checked_;
};

}  // namespace platform::archives
