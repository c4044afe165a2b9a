/*
 * The output side of the LZ77 decoders: a 64 KB window of the bytes last
 * decoded, for back references, handed to the sink each time it fills and
 * at the end. It never takes more than the member's claimed size, so a
 * stream that says more is cut at that size.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "platform/archives/archive_reader.h"

namespace platform::archives {

enum class WindowStatus : std::uint8_t {
  Ok,
  Stopped,      // the sink said stop
  BeforeStart,  // a back reference reaches before the first byte
};

class SlidingWindow {
 public:
  static constexpr std::uint32_t kSizeBytes = 1u << 16;

  // With zeros_before_start a back reference before the first byte reads
  // zeros, as PKZIP's implode has it; otherwise it is BeforeStart.
  SlidingWindow(const ByteSink& sink, std::uint64_t limit_bytes, bool zeros_before_start = false);

  // Whether the claimed size has been reached.
  bool Full() const { return written_ == limit_; }
  std::uint64_t Written() const { return written_; }
  // The bytes the sink has been given so far.
  std::uint64_t HandedOut() const { return written_ - pending_; }

  // Appends one byte (nothing once full).
  WindowStatus Put(std::uint8_t byte) {
    if (written_ == limit_)
      return WindowStatus::Ok;
    window_[position_] = byte;
    position_ = (position_ + 1) & (kSizeBytes - 1);
    ++written_;
    ++pending_;
    if (position_ == 0)
      return Flush();
    return WindowStatus::Ok;
  }
  // Appends length bytes copied from distance bytes back (1: the last byte).
  WindowStatus Copy(std::uint32_t distance, std::uint32_t length);
  // Hands the bytes not yet given to the sink.
  WindowStatus Flush();

 private:
  const ByteSink& sink_;
  std::uint64_t limit_;
  bool zeros_before_start_;
  std::uint64_t written_ = 0;
  std::vector<std::uint8_t> window_;
  std::uint32_t position_ = 0;  // where the next byte goes
  std::uint32_t flushed_ = 0;   // where the bytes not yet handed out start
  std::uint32_t pending_ = 0;   // how many there are (up to the window's end)
};

}  // namespace platform::archives
