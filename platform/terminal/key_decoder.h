/*
 * The terminal key decoder: a pure state machine that turns the bytes a
 * terminal sends (xterm, VT220 and linux console forms) into PC keys, a
 * character code or 0 and a scan code. A lone Esc is told from the start of
 * an escape sequence only by time: the key source calls Timeout() when no
 * byte came for kEscapeTimeoutMs while Pending() is true. Alt with a key
 * gives the PC's Alt code for it, or nothing, never Esc and then the key.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/backends.h"

namespace platform {

inline constexpr int kEscapeTimeoutMs = 25;

class KeyDecoder {
 public:
  // Feeds one byte from the terminal; appends any keys it completes to out.
  void Feed(std::uint8_t byte, std::vector<PcKey>& out);

  // Feeds several bytes in order.
  void Feed(std::string_view bytes, std::vector<PcKey>& out);

  // Tells the decoder that the terminal has been silent; what is pending is
  // then taken as typed (a lone Esc becomes Esc, a cut sequence is dropped).
  void Timeout(std::vector<PcKey>& out);

  // True while bytes wait for more bytes or for the timeout.
  bool Pending() const { return state_ != State::Ground; }

 private:
  enum class State { Ground, Escape, EscapeEscape, Csi, LinuxFunction, Ss3, Utf8 };

  void Ground(std::uint8_t byte, std::vector<PcKey>& out);
  // Enters Csi after '[' or Ss3 after 'O'; false for any other byte.
  bool StartSequence(std::uint8_t byte);
  // The key Esc and byte stand for: Alt with that key.
  void AltKey(std::uint8_t byte, std::vector<PcKey>& out);
  // Appends an extended key, or its Alt code (if any) when Alt is held.
  void Push(std::uint8_t scan, std::vector<PcKey>& out);
  void FinishCsi(std::uint8_t final_byte, std::vector<PcKey>& out);
  void FinishSs3(std::uint8_t final_byte, std::vector<PcKey>& out);

  State state_ = State::Ground;
  bool alt_ = false;        // the key under way was typed with Alt
  std::string parameters_;  // CSI parameter and intermediate bytes
  bool parameters_overflow_ = false;
  char32_t code_point_ = 0;          // UTF-8 character being assembled
  int continuation_left_ = 0;        // continuation bytes still to come
  char32_t minimum_code_point_ = 0;  // smallest value its length may encode
};

// The PC scan code of a letter key (Q 16 ... P 25, A 30 ... L 38, Z 44 ...
// M 50), either case; 0 for anything else.
std::uint8_t LetterScanCode(std::uint8_t letter);

}  // namespace platform
