/*
 * The terminal keyboard back-end. Time is the host's monotonic clock, not the
 * machine's, since the Esc timeout is about the terminal's bytes. The raw
 * terminal sends Ctrl+Z as a byte: it suspends the process here, as the
 * terminal's own job control would.
 */
#include "platform/terminal/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/pc/pc_state.h"
#include "platform/pc/program_end.h"
#include "platform/process/signals.h"
#include "platform/terminal/terminal_display.h"

namespace platform {

namespace {

constexpr PcKey kCtrlC{3, 0};
constexpr PcKey kCtrlZ{26, 0};

std::uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// True while the display shows that the terminal is too small.
bool DisplayHoldsKeys() {
  const auto* display = dynamic_cast<const TerminalDisplay*>(pc_state.display.get());
  return display != nullptr && display->HoldsKeys();
}

}  // namespace

std::optional<PcKey> TerminalKeySource::NextKey(bool wait) {
  for (;;) {
    if (DisplayHoldsKeys()) {
      // Typed blind: kept for when the screen can be seen, but the break acts.
      if (const auto found = std::find(keys_.begin(), keys_.end(), kCtrlC); found != keys_.end()) {
        keys_.erase(found);
        return kCtrlC;
      }
    } else if (!keys_.empty()) {
      const PcKey key = keys_.front();
      keys_.pop_front();
      return key;
    }
    int timeout_ms = wait ? -1 : 0;
    if (decoder_.Pending()) {
      const std::uint64_t silent_ms = NowMs() - last_byte_ms_;
      if (silent_ms >= static_cast<std::uint64_t>(kEscapeTimeoutMs)) {
        std::vector<PcKey> decoded;
        decoder_.Timeout(decoded);
        keys_.insert(keys_.end(), decoded.begin(), decoded.end());
        continue;
      }
      if (wait)
        timeout_ms = kEscapeTimeoutMs - static_cast<int>(silent_ms);
    }
    if (!ReadBytes(timeout_ms) && !wait && !decoder_.Pending())
      return std::nullopt;
    if (!wait && DisplayHoldsKeys() &&
        std::find(keys_.begin(), keys_.end(), kCtrlC) == keys_.end()) {
      return std::nullopt;
    }
    if (!wait && keys_.empty() && decoder_.Pending()) {
      // Bytes of a sequence came; a look does not wait out the rest.
      return std::nullopt;
    }
  }
}

bool TerminalKeySource::ReadBytes(int timeout_ms) {
  pollfd poll_fd{fd_, POLLIN, 0};
  const int ready = poll(&poll_fd, 1, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR && pc_state.display)
      pc_state.display->Refresh();
    return false;
  }
  if (ready == 0)
    return false;

  unsigned char bytes[64];
  const ssize_t count = read(fd_, bytes, sizeof bytes);
  if (count < 0 && (errno == EINTR || errno == EAGAIN))
    return false;
  if (count <= 0)
    HaltWithMessage(2, "the terminal closed its input");
  std::vector<PcKey> decoded;
  for (ssize_t i = 0; i < count; ++i)
    decoder_.Feed(bytes[i], decoded);
  last_byte_ms_ = NowMs();
  for (const PcKey key : decoded) {
    if (key == kCtrlZ) {
      SuspendProcess();
      // Continued: the terminal is taken again and the screen drawn anew.
      if (pc_state.display)
        pc_state.display->Refresh();
      continue;
    }
    keys_.push_back(key);
  }
  return true;
}

}  // namespace platform
