/*
 * The terminal keyboard back-end: raw bytes read from the terminal (the
 * display back-end puts it in raw mode) and decoded into PC keys by the
 * KeyDecoder, with the Esc timeout measured here.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/pc/backends.h"
#include "platform/terminal/key_decoder.h"

namespace platform {

class TerminalKeySource : public KeySource {
 public:
  // Reads the terminal behind fd (standard input by default).
  explicit TerminalKeySource(int fd = 0) : fd_(fd) {}

  // The next key; with wait, blocks until one is typed. The display is
  // brought up to date when a signal (a resize) interrupts the wait.
  std::optional<PcKey> NextKey(bool wait) override;

 private:
  // Reads what the terminal has within timeout_ms (-1: until something
  // comes); false when nothing came.
  bool ReadBytes(int timeout_ms);

  int fd_;
  KeyDecoder decoder_;
  std::deque<PcKey> keys_;
  std::uint64_t last_byte_ms_ = 0;
};

}  // namespace platform
