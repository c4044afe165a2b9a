/*
 * The terminal key decoder. States: Ground (nothing pending), Escape (ESC
 * seen), EscapeEscape (ESC ESC: Alt+Esc, or Alt with a sequence), Csi (ESC [
 * and its parameters), LinuxFunction (ESC [ [, the linux console's F1-F5),
 * Ss3 (ESC O), Utf8 (a multi-byte character under way). Alt is ESC before a
 * key or a sequence, or a modifier parameter with Alt or Meta in it; Alt keys
 * give the enhanced keyboard's codes, or nothing where a PC has none.
 */
#include "platform/terminal/key_decoder.h"

#include <algorithm>

#include "platform/pc/keyboard.h"
#include "platform/text/cp437.h"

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
constexpr std::uint8_t kCtrlC = 0x03;
constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::uint8_t kScanAltEsc = 1;
constexpr std::uint8_t kScanAltBracket = 26;  // Alt+[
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

// The enhanced keyboard's Alt code of an extended key (Alt+Up 152, Alt+F1
// 104, ...); 0 where the BIOS has none.
std::uint8_t AltScanCode(std::uint8_t scan) {
  if (scan >= scan::kF1 && scan <= scan::kF10)
    return static_cast<std::uint8_t>(104 + (scan - scan::kF1));
  switch (scan) {
    case scan::kHome:
      return 151;
    case scan::kUp:
      return 152;
    case scan::kPgUp:
      return 153;
    case scan::kLeft:
      return 155;
    case scan::kRight:
      return 157;
    case scan::kEnd:
      return 159;
    case scan::kDown:
      return 160;
    case scan::kPgDn:
      return 161;
    case scan::kIns:
      return 162;
    case scan::kDel:
      return 163;
    case scan::kF11:
      return 139;
    case scan::kF12:
      return 140;
    default:
      return 0;
  }
}

// The Alt code of a key that is not a letter, typed after Esc: the digit row,
// the unshifted punctuation of the enhanced keyboard, Backspace, Enter and
// Tab; 0 where the BIOS has none (shifted symbols among them).
std::uint8_t AltCharacterScanCode(std::uint8_t byte) {
  if (byte >= '1' && byte <= '9')
    return static_cast<std::uint8_t>(120 + (byte - '1'));
  switch (byte) {
    case '0':
      return 129;
    case '-':
      return 130;
    case '=':
      return 131;
    case ']':
      return 27;
    case ';':
      return 39;
    case '\'':
      return 40;
    case '`':
      return 41;
    case '\\':
      return 43;
    case ',':
      return 51;
    case '.':
      return 52;
    case '/':
      return 53;
    case 0x7F:
    case 0x08:
      return 14;  // Backspace
    case '\r':
      return 28;  // Enter
    case '\t':
      return 165;  // Tab
    default:
      return 0;
  }
}

// The Alt code of a key of the application keypad (SS3 M and j-y); 0 for none.
std::uint8_t AltKeypadScanCode(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'M':
      return 166;  // Enter
    case 'o':
      return 164;  // /
    case 'j':
      return 55;  // *
    case 'm':
      return 74;  // -
    case 'k':
      return 78;  // +
    default:
      return 0;
  }
}

// True when the modifier of a key sequence (1 + Shift 1, Alt 2, Ctrl 4,
// Meta 8) holds Alt or Meta. It is the number after the last ';', or a lone
// number where the form has no key number before it (SS3).
bool ModifierHasAlt(std::string_view parameters, bool lone_number_is_modifier) {
  const std::size_t semicolon = parameters.rfind(';');
  if (semicolon == std::string_view::npos && !lone_number_is_modifier)
    return false;
  const std::string_view digits =
      semicolon == std::string_view::npos ? parameters : parameters.substr(semicolon + 1);
  if (digits.empty() || digits.size() > 3)
    return false;
  int modifier = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9')
      return false;
    modifier = modifier * 10 + (ch - '0');
  }
  return modifier >= 2 && ((modifier - 1) & 0x0A) != 0;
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
      alt_ = false;
      if (byte == kEsc) {
        state_ = State::EscapeEscape;
      } else if (!StartSequence(byte)) {
        state_ = State::Ground;
        AltKey(byte, out);
      }
      return;

    case State::EscapeEscape:
      // Esc before a sequence is Alt with its key; before anything else it was Alt+Esc.
      if (StartSequence(byte)) {
        alt_ = true;
        return;
      }
      out.push_back(Extended(kScanAltEsc));
      state_ = State::Ground;
      Ground(byte, out);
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
        Push(static_cast<std::uint8_t>(scan::kF1 + (byte - 'A')), out);
      } else if (byte == kEsc) {
        state_ = State::Escape;
      } else if (byte < 0x40 || byte > 0x7E) {
        Ground(byte, out);
      }
      return;

    case State::Ss3:
      if ((byte >= '0' && byte <= '9') || byte == ';') {
        // xterm's older modified forms (ESC O 3 P).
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
      // Alt with a character beyond ASCII has no PC code.
      if (alt_)
        return;
      if (auto byte_437 = UnicodeToCp437(code_point_))
        out.push_back(Char(*byte_437));
      return;
  }
}

bool KeyDecoder::StartSequence(std::uint8_t byte) {
  if (byte == '[') {
    state_ = State::Csi;
  } else if (byte == 'O') {
    state_ = State::Ss3;
  } else {
    return false;
  }
  parameters_.clear();
  parameters_overflow_ = false;
  return true;
}

void KeyDecoder::AltKey(std::uint8_t byte, std::vector<PcKey>& out) {
  if (const std::uint8_t scan = LetterScanCode(byte)) {
    out.push_back(Extended(scan));
  } else if (const std::uint8_t alt_scan = AltCharacterScanCode(byte)) {
    out.push_back(Extended(alt_scan));
  } else if (byte == ' ') {
    out.push_back(Char(' '));  // the BIOS gives Alt+Space as a blank
  } else if (byte == kCtrlC || byte == kCtrlZ) {
    out.push_back(Char(byte));  // the break and the suspend act whatever came before
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    Ground(byte, out);
    alt_ = true;  // the character is read whole and dropped
  }
  // Anything else with Alt (a shifted symbol, a control byte) has no PC code.
}

void KeyDecoder::Push(std::uint8_t scan, std::vector<PcKey>& out) {
  const std::uint8_t code = alt_ ? AltScanCode(scan) : scan;
  if (code != 0)
    out.push_back(Extended(code));
}

void KeyDecoder::Ground(std::uint8_t byte, std::vector<PcKey>& out) {
  alt_ = false;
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
  alt_ = alt_ || ModifierHasAlt(parameters_, false);
  if (final_byte == '~') {
    // The key number is the digits up to the first ';', held below overflow.
    int number = 0;
    for (char ch : parameters_) {
      if (ch < '0' || ch > '9')
        break;
      number = std::min(number * 10 + (ch - '0'), kNoKeyNumber);
    }
    if (const std::uint8_t scan = TildeScanCode(number))
      Push(scan, out);
    return;
  }
  if (final_byte == 'Z') {
    if (!alt_)
      out.push_back(Extended(kScanShiftTab));
    return;
  }
  if (const std::uint8_t scan = LetterKeyScanCode(final_byte))
    Push(scan, out);
}

void KeyDecoder::FinishSs3(std::uint8_t final_byte, std::vector<PcKey>& out) {
  alt_ = alt_ || ModifierHasAlt(parameters_, true);
  if (const std::uint8_t scan = LetterKeyScanCode(final_byte)) {
    Push(scan, out);
  } else if (alt_) {
    if (const std::uint8_t scan = AltKeypadScanCode(final_byte))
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
    case State::EscapeEscape:
      out.push_back(Extended(kScanAltEsc));
      break;
    case State::Csi:
      if (parameters_.empty() && !parameters_overflow_)
        out.push_back(Extended(kScanAltBracket));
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
  alt_ = false;
}

}  // namespace platform
