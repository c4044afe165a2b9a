// Dynamic LZW: a string table of prefixes and last bytes, walked backwards.
#include "platform/archives/lzw_decoder.h"

#include <array>
#include <cstdint>
#include <vector>

namespace platform::archives {

namespace {

constexpr int kFirstBits = 9;
constexpr int kClearCode = 256;
constexpr int kFirstFree = 257;
constexpr int kMaxTable = 1 << 13;

// Codes as the encoder wrote them: whole groups of code_bits bytes.
class CodeReader {
 public:
  explicit CodeReader(PackedInput& in, int max_bits)
      : in_(in), max_bits_(max_bits), max_max_code_(1 << max_bits) {}

  // The next code for a table whose next free entry is free_code; -1 at the end.
  int Next(int free_code) {
    if (clear_ || bit_ >= group_bits_ || free_code > max_code_) {
      if (free_code > max_code_ && code_bits_ < max_bits_) {
        ++code_bits_;
        max_code_ = code_bits_ == max_bits_ ? max_max_code_ : (1 << code_bits_) - 1;
      }
      if (clear_) {
        code_bits_ = kFirstBits;
        max_code_ = (1 << kFirstBits) - 1;
        clear_ = false;
      }
      int got = 0;
      while (got < code_bits_) {
        const int byte = in_.Get();
        if (byte < 0)
          break;
        group_[got++] = static_cast<std::uint8_t>(byte);
      }
      if (got == 0)
        return -1;
      bit_ = 0;
      group_bits_ = got * 8 - (code_bits_ - 1);
      if (group_bits_ <= 0)
        return -1;
    }
    int code = 0;
    for (int i = 0; i < code_bits_; ++i) {
      const int at = bit_ + i;
      code |= ((group_[at >> 3] >> (at & 7)) & 1) << i;
    }
    bit_ += code_bits_;
    return code;
  }

  // The table was cleared: the next code starts a new group of 9 bits.
  void Clear() { clear_ = true; }

 private:
  PackedInput& in_;
  int max_bits_;
  int max_max_code_;
  int code_bits_ = kFirstBits;
  int max_code_ = (1 << kFirstBits) - 1;
  bool clear_ = false;
  std::array<std::uint8_t, 16> group_{};
  int bit_ = 0;
  int group_bits_ = 0;
};

}  // namespace

StreamStatus DecodeDynamicLzw(PackedInput& in, int max_bits, ByteOutput& out,
                              std::string& reason) {
  const int table_size = 1 << max_bits;
  std::vector<std::uint16_t> prefix(kMaxTable, 0);
  std::vector<std::uint8_t> last_byte(kMaxTable, 0);
  std::vector<std::uint8_t> stack(kMaxTable + 1);
  CodeReader codes(in, max_bits);

  int free_code = kFirstFree;
  int code = codes.Next(free_code);
  if (code < 0)
    return StreamStatus::Ok;
  if (code > 255) {
    reason = "a bad first code";
    return StreamStatus::Bad;
  }
  int old_code = code;
  std::uint8_t first_byte = static_cast<std::uint8_t>(code);
  if (!out.Put(first_byte))
    return StreamStatus::OutputStopped;

  while ((code = codes.Next(free_code)) >= 0) {
    if (code == kClearCode) {
      codes.Clear();
      free_code = kFirstFree - 1;
      code = codes.Next(free_code);
      if (code < 0)
        break;
    }
    const int this_code = code;
    std::size_t depth = 0;
    if (code >= free_code) {
      // Only the string being made may be named before it is in the table.
      if (code > free_code) {
        reason = "a code beyond the table";
        return StreamStatus::Bad;
      }
      stack[depth++] = first_byte;
      code = old_code;
    }
    while (code > 255) {
      if (depth == stack.size() - 1) {
        reason = "a string that loops";
        return StreamStatus::Bad;
      }
      stack[depth++] = last_byte[code];
      code = prefix[code];
    }
    first_byte = static_cast<std::uint8_t>(code);
    stack[depth++] = first_byte;
    while (depth > 0) {
      if (!out.Put(stack[--depth]))
        return StreamStatus::OutputStopped;
    }
    if (free_code < table_size) {
      prefix[free_code] = static_cast<std::uint16_t>(old_code);
      last_byte[free_code] = first_byte;
      ++free_code;
    }
    old_code = this_code;
  }
  return StreamStatus::Ok;
}

}  // namespace platform::archives
