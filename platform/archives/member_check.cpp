// Counting, summing and bounding a member's decoded bytes.
#include "platform/archives/member_check.h"

#include "platform/archives/archive_crc.h"

namespace platform::archives {

MemberCheck::MemberCheck(const ByteSink& sink, CrcKind kind, std::uint64_t limit_bytes)
    : sink_(sink), kind_(kind), limit_bytes_(limit_bytes) {
  checked_ = [this](std::span<const std::uint8_t> bytes) {
    if (bytes.size() > limit_bytes_ - count_) {
      over_limit_ = true;
      bytes = bytes.first(static_cast<std::size_t>(limit_bytes_ - count_));
    }
    check_ = ContinueCheck(kind_, check_, bytes);
    count_ += bytes.size();
    if (!bytes.empty() && !sink_(bytes))
      return false;
    return !over_limit_;
  };
}

DecodeResult MemberCheck::Finish(DecodeResult result, std::uint64_t expected_bytes,
                                 std::uint32_t stored_check) const {
  result.bytes_out = count_;
  result.crc = check_;
  if (over_limit_) {
    result.status = DecodeStatus::Damaged;
    result.reason = "decodes past its stated " + std::to_string(limit_bytes_) + " bytes";
    return result;
  }
  if (result.status != DecodeStatus::Ok)
    return result;
  if (count_ < expected_bytes) {
    result.status = DecodeStatus::Damaged;
    result.reason = "the data ends early";
  } else if (kind_ != CrcKind::None && check_ != stored_check) {
    result.status = DecodeStatus::Damaged;
    result.reason = std::string("the ") + CheckName(kind_) + " does not match";
  }
  return result;
}

}  // namespace platform::archives
