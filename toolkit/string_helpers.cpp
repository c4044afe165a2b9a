/*
 * The string helpers on bounded strings, with the byte moves and fills they
 * share: short counts go byte by byte, longer ones by words.
 */
#include "toolkit/string_helpers.h"

#include <cstdint>
#include <cstring>

namespace toolkit {

namespace {

constexpr std::size_t kMoveBytewiseBelow = 12;
constexpr std::size_t kFillBytewiseBelow = 10;

bool IsOdd(const char* address) {
  return (reinterpret_cast<std::uintptr_t>(address) & 1) != 0;
}

// Pads s with blanks to width, on the left or on the right.
String Pad(std::string_view s, std::uint8_t width, bool blanks_first) {
  String result;
  if (s.size() >= width) {
    result = s;
    return result;
  }
  const std::size_t blanks = width - s.size();
  char* out = result.Data();
  if (blanks_first) {
    FillBytes(out, blanks, ' ');
    MoveBytes(s.data(), out + blanks, s.size());
  } else {
    MoveBytes(s.data(), out, s.size());
    FillBytes(out + s.size(), blanks, ' ');
  }
  result.SetLength(width);
  return result;
}

}  // namespace

void MoveBytes(const char* from, char* to, std::size_t count) {
  if (count < kMoveBytewiseBelow) {
    for (std::size_t i = 0; i < count; ++i)
      to[i] = from[i];
    return;
  }
  if (IsOdd(to)) {
    *to++ = *from++;
    --count;
  }
  for (; count >= 2; count -= 2, to += 2, from += 2)
    std::memcpy(to, from, 2);
  if (count == 1)
    *to = *from;
}

void FillBytes(char* to, std::size_t count, char value) {
  if (count < kFillBytewiseBelow) {
    for (std::size_t i = 0; i < count; ++i)
      to[i] = value;
    return;
  }
  if (IsOdd(to)) {
    *to++ = value;
    --count;
  }
  const char word[2] = {value, value};
  for (; count >= 2; count -= 2, to += 2)
    std::memcpy(to, word, 2);
  if (count == 1)
    *to = value;
}

String IntToText(std::int32_t value, std::int16_t width) {
  // Digits from the right; the magnitude is unsigned so that -2^31 converts too.
  char digits[12];
  char* first = digits + sizeof digits;
  std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0)
    *--first = '-';
  const std::uint8_t pad_to =
      width < 0 ? 0 : (width > 255 ? 255 : static_cast<std::uint8_t>(width));
  return PadLeft(std::string_view(first, static_cast<std::size_t>(digits + sizeof digits - first)),
                 pad_to);
}

String CopyText(std::string_view s, std::uint8_t index, std::uint8_t count) {
  String result;
  const std::size_t from = index == 0 ? 1 : index;
  if (from > s.size())
    return result;
  const std::size_t available = s.size() - from + 1;
  const std::size_t taken = count < available ? count : available;
  MoveBytes(s.data() + from - 1, result.Data(), taken);
  result.SetLength(taken);
  return result;
}

String PadRight(std::string_view s, std::uint8_t width) {
  return Pad(s, width, false);
}

String PadLeft(std::string_view s, std::uint8_t width) {
  return Pad(s, width, true);
}

}  // namespace toolkit
