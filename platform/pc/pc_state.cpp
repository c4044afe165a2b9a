/*
 * The one PC and its reset.
 */
#include "platform/pc/pc_state.h"

#include "platform/pc/clock.h"
#include "platform/text/decimal_text.h"

namespace platform {

PcState pc_state;

std::optional<std::uint8_t> ModelByteOf(std::string_view text, std::string& expected) {
  expected = "a hexadecimal byte 00 to FF, such as F9 or 0xF9";
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty() || text.size() > 2)
    return std::nullopt;
  unsigned result = 0;
  for (char ch : text) {
    unsigned digit = 0;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<unsigned>(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      digit = static_cast<unsigned>(ch - 'a' + 10);
    } else if (ch >= 'A' && ch <= 'F') {
      digit = static_cast<unsigned>(ch - 'A' + 10);
    } else {
      return std::nullopt;
    }
    result = result * 16 + digit;
  }
  return static_cast<std::uint8_t>(result);
}

std::optional<std::uint32_t> HeapBytesOf(std::string_view text, std::string& expected) {
  std::uint64_t bytes = 0;
  if (!ParseDecimal(text, kHeapLimitBytes, bytes) || bytes == 0) {
    expected = "a number of bytes from 1 to " + std::to_string(kHeapLimitBytes);
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(bytes);
}

void ResetPc(const PcConfig& config) {
  pc_state.config = config;
  pc_state.memory.fill(0);
  pc_state.display = std::make_unique<DisplayBackend>();
  pc_state.keys.reset();
  pc_state.clock = std::make_unique<FixedClock>();
  ResetBios(pc_state);
  ResetKeyboard(pc_state);
}

}  // namespace platform
