/*
 * The clock back-ends: the system clock, whose moment SOURCE_DATE_EPOCH can
 * fix, with the host's monotonic milliseconds and sleep.
 */
#include "platform/clock.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {

std::time_t SystemClock::Now() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    if (end != nullptr && *end == '\0') return static_cast<std::time_t>(seconds);
  }
  return std::time(nullptr);
}

std::uint64_t SystemClock::MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::Sleep(std::uint32_t delay_ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
}

}  // namespace platform
