/*
 * The clock back-ends: the system clock, whose moment SOURCE_DATE_EPOCH can
 * fix, with the host's monotonic milliseconds and sleep (or, without a
 * display, milliseconds that waits add to it).
 */
#include "platform/pc/clock.h"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <thread>

namespace platform {

namespace {

// A plain non-negative decimal number of seconds that fits a time_t.
bool ParseSeconds(std::string_view text, std::time_t& seconds) {
  if (text.empty())
    return false;
  constexpr auto kLimit = std::numeric_limits<std::time_t>::max();
  std::time_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9')
      return false;
    const int digit = ch - '0';
    if (value > (kLimit - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  seconds = value;
  return true;
}

}  // namespace

std::string SourceDateEpochError(const char* value) {
  std::time_t seconds = 0;
  if (value == nullptr || *value == '\0' || ParseSeconds(value, seconds))
    return {};
  return std::string("vorn: SOURCE_DATE_EPOCH is not a number of seconds: \"") + value + "\"";
}

std::time_t SystemClock::Now() {
  std::time_t seconds = 0;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
      epoch != nullptr && ParseSeconds(epoch, seconds)) {
    return seconds;
  }
  return std::time(nullptr);
}

std::uint64_t SystemClock::MonotonicMs() {
  using namespace std::chrono;
  const auto host_ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<std::uint64_t>(host_ms) + skipped_ms_;
}

void SystemClock::Sleep(std::uint32_t delay_ms) {
  if (!real_waits_) {
    skipped_ms_ += delay_ms;
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  slept_ms_ += delay_ms;
}

}  // namespace platform
