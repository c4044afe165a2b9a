/*
 * Clock back-ends: the system clock (SOURCE_DATE_EPOCH, when set, fixes the
 * moment the program sees) and a fixed clock for tests, whose milliseconds
 * pass only when something waits.
 */
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/pc/backends.h"

namespace platform {

// The start-up message for a SOURCE_DATE_EPOCH value that is not a plain
// non-negative decimal number of seconds; empty when it is one, or unset or empty.
std::string SourceDateEpochError(const char* value);

// The host's clock. With real_waits false (no display: no one sees or hears
// a wait) a wait sleeps no real time; its milliseconds still pass on the
// monotonic count, so what reads it sees the time go by.
class SystemClock : public ClockBackend {
 public:
  explicit SystemClock(bool real_waits = true) : real_waits_(real_waits) {}
  std::time_t Now() override;
  std::uint64_t MonotonicMs() override;
  void Sleep(std::uint32_t delay_ms) override;
  // The milliseconds waits have slept for real, and those they let pass without sleeping.
  std::uint64_t SleptMs() const { return slept_ms_; }
  std::uint64_t SkippedMs() const { return skipped_ms_; }

 private:
  bool real_waits_;
  std::uint64_t slept_ms_ = 0;
  std::uint64_t skipped_ms_ = 0;
};

class FixedClock : public ClockBackend {
 public:
  explicit FixedClock(std::time_t now = 0) : now_(now) {}
  std::time_t Now() override { return now_; }
  std::uint64_t MonotonicMs() override { return elapsed_ms_; }
  void Sleep(std::uint32_t delay_ms) override { elapsed_ms_ += delay_ms; }
  std::uint64_t SleptMs() const { return elapsed_ms_; }

 private:
  std::time_t now_;
  std::uint64_t elapsed_ms_ = 0;
};

}  // namespace platform
