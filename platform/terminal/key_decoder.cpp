/*
 * The terminal key decoder. States: Ground (nothing pending), Escape (ESC
 * seen), Csi (ESC [ and its parameters), LinuxFunction (ESC [ [, the linux
 * console's F1-F5), Ss3 (ESC O), Utf8 (a multi-byte character under way).
 */
#include "platform/terminal/key_decoder.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/pc/keyboard.h"

namespace platform {

namespace {

// Longest parameter text kept; terminals send far less for a key.
constexpr std::size_t kMaxParameters = 16;

constexpr PcKey Char(std::uint8_t code) {
  return PcKey{code, 0};
}
constexpr PcKey Extended(std::uint8_t scan) {
  return PcKey{0, scan};
}

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kScanShiftTab = 15;
constexpr std::uint8_t kScanCtrlAt = 3;  // Ctrl+2 (NUL) on a PC

// The scan codes of the letters A to Z.
constexpr std::uint8_t kLetterScans[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
};

// A CSI n ~ number that stands for no key (every key's is below it).
constexpr int kNoKeyNumber = 100;

// F1-F10 by the number of a CSI n ~ sequence; 0 where the number means nothing.
std::uint8_t TildeScanCode(int number) {
  switch (number) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kIns;
    case 3:
      return scan::kDel;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPgUp;
    case 6:
      return scan::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(scan::kF1 + (number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<std::uint8_t>(scan::kF1 + 5 + (number - 17));
    case 23:
      return scan::kF11;
    case 24:
      return scan::kF12;
    default:
      return 0;
  }
}

// The keys whose final letter is the same after CSI and after SS3.
std::uint8_t LetterKeyScanCode(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<std::uint8_t>(scan::kF1 + (final_byte - 'P'));
    default:
      return 0;
  }
}

}  // namespace

std::uint8_t LetterScanCode(std::uint8_t letter) {
  if (letter >= 'a' && letter <= 'z')
    letter = static_cast<std::uint8_t>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z')
    return 0;
  return kLetterScans[letter - 'A'];
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<PcKey>& out) {
  for (char ch : bytes)
    Feed(static_cast<std::uint8_t>(ch), out);
}

void KeyDecoder::Feed(std::uint8_t byte, std::vector<PcKey>& out) {
  switch (state_) {
    case State::Ground:
      Ground(byte, out);
      return;

    case State::Escape:
      if (byte == '[') {
        state_ = State::Csi;
        parameters_.clear();
        parameters_overflow_ = false;
      } else if (byte == 'O') {
        state_ = State::Ss3;
        parameters_.clear();
      } else if (LetterScanCode(byte) != 0) {
        out.push_back(Extended(LetterScanCode(byte)));
        state_ = State::Ground;
      } else if (byte == kEsc) {
        out.push_back(Char(kEsc));  // the first Esc was typed alone
      } else {
        out.push_back(Char(kEsc));
        state_ = State::Ground;
        Ground(byte, out);
      }
      return;

    case State::Csi:
      if (byte == '[' && parameters_.empty()) {
        state_ = State::LinuxFunction;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        if (parameters_.size() < kMaxParameters) {
          parameters_ += static_cast<char>(byte);
        } else {
          parameters_overflow_ = true;
        }
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
        FinishCsi(byte, out);
      } else if (byte == kEsc) {
        state_ = State::Escape;  // a cut sequence: drop it
      } else {
        state_ = State::Ground;
        Ground(byte, out);
      }
      return;

    case State::LinuxFunction:
      state_ = State::Ground;
      if (byte >= 'A' && byte <= 'E') {
        out.push_back(Extended(static_cast<std::uint8_t>(scan::kF1 + (byte - 'A'))));
      } else if (byte == kEsc) {
        state_ = State::Escape;
      } else if (byte < 0x40 || byte > 0x7E) {
        Ground(byte, out);
      }
      return;

    case State::Ss3:
      if ((byte >= '0' && byte <= '9') || byte == ';') {
        // xterm's older modified forms (ESC O 5 P): the modifier is ignored.
        if (parameters_.size() < kMaxParameters)
          parameters_ += static_cast<char>(byte);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
        FinishSs3(byte, out);
      } else if (byte == kEsc) {
        state_ = State::Escape;
      } else {
        state_ = State::Ground;
        Ground(byte, out);
      }
      return;

    case State::Utf8:
      if ((byte & 0xC0) != 0x80) {
        state_ = State::Ground;  // a character cut short is dropped
        Ground(byte, out);
        return;
      }
      code_point_ = (code_point_ << 6) | (byte & 0x3F);
      if (--continuation_left_ > 0)
        return;
      state_ = State::Ground;
      // Overlong forms, surrogates and values past Unicode are not characters.
      if (code_point_ < minimum_code_point_ || code_point_ > 0x10FFFF ||
          (code_point_ >= 0xD800 && code_point_ <= 0xDFFF)) {
        return;
      }
      if (auto byte_437 = UnicodeToCp437(code_point_))
        out.push_back(Char(*byte_437));
      return;
  }
}

void KeyDecoder::Ground(std::uint8_t byte, std::vector<PcKey>& out) {
  if (byte == kEsc) {
    state_ = State::Escape;
  } else if (byte == 0x7F || byte == 0x08) {
    out.push_back(Char(0x08));
  } else if (byte == 0x00) {
    out.push_back(Extended(kScanCtrlAt));
  } else if (byte < 0x80) {
    out.push_back(Char(byte));  // Tab, Ctrl+letter and the printable characters
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    state_ = State::Utf8;
    code_point_ = byte & 0x1F;
    continuation_left_ = 1;
    minimum_code_point_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    state_ = State::Utf8;
    code_point_ = byte & 0x0F;
    continuation_left_ = 2;
    minimum_code_point_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    state_ = State::Utf8;
    code_point_ = byte & 0x07;
    continuation_left_ = 3;
    minimum_code_point_ = 0x10000;
  }
  // Any other byte (a stray continuation, C0, C1, F5-FF) is not UTF-8: dropped.
}

void KeyDecoder::FinishCsi(std::uint8_t final_byte, std::vector<PcKey>& out) {
  if (parameters_overflow_)
    return;
  // Private markers (<, =, >, ?) and intermediates belong to terminal replies, not keys.
  for (char ch : parameters_) {
    if ((ch >= 0x20 && ch <= 0x2F) || (ch >= '<' && ch <= '?'))
      return;
  }
  if (final_byte == '~') {
    // The key number is the digits up to the first ';', held below overflow.
    int number = 0;
    for (char ch : parameters_) {
      if (ch < '0' || ch > '9')
        break;
      number = std::min(number * 10 + (ch - '0'), kNoKeyNumber);
    }
    if (const std::uint8_t scan = TildeScanCode(number))
      out.push_back(Extended(scan));
    return;
  }
  if (final_byte == 'Z') {
    out.push_back(Extended(kScanShiftTab));
    return;
  }
  if (const std::uint8_t scan = LetterKeyScanCode(final_byte))
    out.push_back(Extended(scan));
}

void KeyDecoder::FinishSs3(std::uint8_t final_byte, std::vector<PcKey>& out) {
  if (const std::uint8_t scan = LetterKeyScanCode(final_byte)) {
    out.push_back(Extended(scan));
  } else if (final_byte == 'M') {
    out.push_back(Char('\r'));  // keypad Enter
  } else if (final_byte >= 'j' && final_byte <= 'y') {
    // The application keypad: * + , - . / and the digits 0-9.
    out.push_back(Char(static_cast<std::uint8_t>(final_byte - 'j' + '*')));
  } else if (final_byte == 'X') {
    out.push_back(Char('='));
  }
}

void KeyDecoder::Timeout(std::vector<PcKey>& out) {
  switch (state_) {
    case State::Escape:
      out.push_back(Char(kEsc));
      break;
    case State::Csi:
      if (parameters_.empty()) {
        out.push_back(Char(kEsc));
        out.push_back(Char('['));
      }
      break;
    case State::Ss3:
      if (parameters_.empty())
        out.push_back(Extended(LetterScanCode('O')));  // Alt+O
      break;
    case State::Ground:
    case State::LinuxFunction:
    case State::Utf8:
      break;
  }
  state_ = State::Ground;
}

}  // namespace platform
