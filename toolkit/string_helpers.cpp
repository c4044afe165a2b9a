/*
 * The string helpers on bounded strings that return a new string.
 */
#include "toolkit/string_helpers.h"

#include <cstdint>
#include <cstring>

namespace toolkit {

namespace {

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

void MoveWords(const char* from, char* to, std::size_t count) {
  if ((reinterpret_cast<std::uintptr_t>(to) & 1) != 0) {
    *to++ = *from++;
    --count;
  }
  for (; count >= 2; count -= 2, to += 2, from += 2)
    std::memcpy(to, from, 2);
  if (count == 1)
    *to = *from;
}

void FillWords(char* to, std::size_t count, char value) {
  if ((reinterpret_cast<std::uintptr_t>(to) & 1) != 0) {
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
  String result;
  AppendIntText(result, value, width > 255 ? 255 : width);
  return result;
}

String CopyText(std::string_view s, std::uint8_t index, std::uint8_t count) {
  const std::string_view taken = CopyTextView(s, index, count);
  String result;
  MoveBytes(taken.data(), result.Data(), taken.size());
  result.SetLength(taken.size());
  return result;
}

String PadRight(std::string_view s, std::uint8_t width) {
  return Pad(s, width, false);
}

String PadLeft(std::string_view s, std::uint8_t width) {
  return Pad(s, width, true);
}

}  // namespace toolkit
