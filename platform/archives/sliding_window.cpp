// The LZ77 decoders' window, flushed to the sink each time it fills.
#include "platform/archives/sliding_window.h"

#include <span>

namespace platform::archives {

SlidingWindow::SlidingWindow(const ByteSink& sink, std::uint64_t limit_bytes,
                             bool zeros_before_start)
    : sink_(sink),
      limit_(limit_bytes),
      zeros_before_start_(zeros_before_start),
      window_(kSizeBytes) {}

WindowStatus SlidingWindow::Flush() {
  if (pending_ == 0)
    return WindowStatus::Ok;
  const bool go_on = sink_(std::span<const std::uint8_t>(window_.data() + flushed_, pending_));
  flushed_ = position_;
  pending_ = 0;
  return go_on ? WindowStatus::Ok : WindowStatus::Stopped;
}

WindowStatus SlidingWindow::Put(std::uint8_t byte) {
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

WindowStatus SlidingWindow::Copy(std::uint32_t distance, std::uint32_t length) {
  // The window starts as zeros, so before the first wrap a reference
  // before the start reads zeros.
  if (distance == 0 || distance > kSizeBytes || (distance > written_ && !zeros_before_start_))
    return WindowStatus::BeforeStart;
  std::uint32_t from = (position_ - distance) & (kSizeBytes - 1);
  for (std::uint32_t i = 0; i < length && written_ < limit_; ++i) {
    const WindowStatus status = Put(window_[from]);
    if (status != WindowStatus::Ok)
      return status;
    from = (from + 1) & (kSizeBytes - 1);
  }
  return WindowStatus::Ok;
}

}  // namespace platform::archives
