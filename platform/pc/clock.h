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

#include "platform/backends.h"

namespace platform {

// The start-up message for a SOURCE_DATE_EPOCH value that is not a plain
// non-negative decimal number of seconds; empty when it is one, or unset or empty.
std::string SourceDateEpochError(const char* value);

class SystemClock : public ClockBackend {
 public:
  std::time_t Now() override;
  std::uint64_t MonotonicMs() override;
  void Sleep(std::uint32_t delay_ms) override;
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
