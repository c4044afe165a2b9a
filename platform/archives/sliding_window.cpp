// The LZ77 decoders' window, flushed to the sink each time it fills.
#include "platform/archives/sliding_window.h"

#include <algorithm>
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

WindowStatus SlidingWindow::Copy(std::uint32_t distance, std::uint32_t length) {
  // The window starts as zeros, so before the first wrap a reference
  // before the start reads zeros.
  if (distance == 0 || distance > kSizeBytes || (distance > written_ && !zeros_before_start_))
    return WindowStatus::BeforeStart;
  std::uint32_t from = (position_ - distance) & (kSizeBytes - 1);
  std::uint8_t* const window = window_.data();
  while (length > 0 && written_ < limit_) {
    // A run that passes neither end of the window nor the limit, copied a
    // byte at a time in order, so a copy may read what it just wrote.
    const std::uint32_t run = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        {length, kSizeBytes - position_, kSizeBytes - from, limit_ - written_}));
    for (std::uint32_t i = 0; i < run; ++i)
      window[position_ + i] = window[from + i];
    position_ = (position_ + run) & (kSizeBytes - 1);
    from = (from + run) & (kSizeBytes - 1);
    written_ += run;
    pending_ += run;
    length -= run;
    if (position_ == 0) {
      const WindowStatus status = Flush();
      if (status != WindowStatus::Ok)
        return status;
    }
  }
  return WindowStatus::Ok;
}

}  // namespace platform::archives
