/*
 * Helpers on bounded strings: number to text, case conversion, appending up
 * to a limit, replacing a character, substrings and padding. Positions count
 * from 1. In-place operations never make a string longer than it is, except
 * the appending ones (AppendLimited, AppendIntText, PadRightInPlace), which
 * stop at their limit or at the string's capacity; returned strings hold up
 * to 255 characters and are cut by the variable they are stored in.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/text/bounded_string.h"

namespace toolkit {

using platform::BoundedString;
using platform::String;

inline constexpr std::size_t kMoveBytewiseBelow = 12;
inline constexpr std::size_t kFillBytewiseBelow = 10;

// The word parts of MoveBytes and FillBytes, for counts from their bytewise
// limits on: one byte that brings the destination to an even address, then
// words, then the last odd byte.
void MoveWords(const char* from, char* to, std::size_t count);
void FillWords(char* to, std::size_t count, char value);

// Byte moves and fills: short counts byte by byte, longer ones by words.
inline void MoveBytes(const char* from, char* to, std::size_t count) {
  if (count >= kMoveBytewiseBelow) {
    MoveWords(from, to, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    to[i] = from[i];
}
inline void FillBytes(char* to, std::size_t count, char value) {
  if (count >= kFillBytewiseBelow) {
    FillWords(to, count, value);
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    to[i] = value;
}

// The magnitude of value, unsigned so that -2^31 has one too.
constexpr std::uint32_t Magnitude(std::int32_t value) {
  return value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
}

// The number of characters of value's decimal text, a leading '-' included.
constexpr std::size_t DecimalLength(std::int32_t value) {
  std::uint32_t magnitude = Magnitude(value);
  std::size_t length = value < 0 ? 1 : 0;
  do {
    ++length;
    magnitude /= 10;
  } while (magnitude != 0);
  return length;
}

// Writes value's decimal text into the DecimalLength(value) bytes that end
// just before end, digits from the right.
constexpr void WriteDecimal(std::int32_t value, char* end) {
  std::uint32_t magnitude = Magnitude(value);
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0)
    *--end = '-';
}

// The decimal text of value, padded on the left with blanks to width; never cut.
String IntToText(std::int32_t value, std::int16_t width);

// Appends IntToText(value, width) to dest, written in place behind dest's
// characters; what passes dest's capacity is cut.
template <std::size_t N>
inline void AppendIntText(BoundedString<N>& dest, std::int32_t value, std::int16_t width) {
  const std::size_t length = DecimalLength(value);
  const std::size_t field =
      width > 0 && static_cast<std::size_t>(width) > length ? static_cast<std::size_t>(width) : length;
  const std::size_t used = dest.Length() < N ? dest.Length() : N;
  const std::size_t room = N - used;
  char* const out = dest.Data() + used;
  if (field <= room) {
    FillBytes(out, field - length, ' ');
    WriteDecimal(value, out + field);
    dest.SetLength(used + field);
    return;
  }
  char digits[11];
  WriteDecimal(value, digits + length);
  const std::size_t blanks = field - length < room ? field - length : room;
  FillBytes(out, blanks, ' ');
  const std::size_t moved = length < room - blanks ? length : room - blanks;
  MoveBytes(digits, out + blanks, moved);
  dest.SetLength(N);
}

// Appends IntToText(value, 2) for a value below 100, as AppendIntText does:
// the tens digit (a blank below 10), then the units digit.
template <std::size_t N>
inline void AppendTwoDigitText(BoundedString<N>& dest, std::uint8_t value) {
  const std::size_t used = dest.Length() < N ? dest.Length() : N;
  char* const out = dest.Data() + used;
  if (N - used >= 2) {
    out[0] = value < 10 ? ' ' : static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    dest.SetLength(used + 2);
  } else {
    AppendIntText(dest, value, 2);
  }
}

// Turns 'A'-'Z' into 'a'-'z' in place; every other byte stays.
template <std::size_t N>
inline void LowerCase(BoundedString<N>& s) {
  for (std::size_t i = 1; i <= s.Length(); ++i) {
    const unsigned char ch = s.At(i);
    if (ch >= 0x41 && ch <= 0x5A)
      s.SetAt(i, ch | 0x20);
  }
}

// Turns 'a'-'z' into 'A'-'Z' in place; every other byte stays.
template <std::size_t N>
inline void UpperCase(BoundedString<N>& s) {
  for (std::size_t i = 1; i <= s.Length(); ++i) {
    const unsigned char ch = s.At(i);
    if (ch >= 0x61 && ch <= 0x7A)
      s.SetAt(i, ch & ~0x20);
  }
}

// Appends as much of src as fits in limit characters (and in dest's capacity).
template <std::size_t N>
inline void AppendLimited(BoundedString<N>& dest, std::string_view src, std::uint8_t limit) {
  const std::size_t bound = limit < N ? limit : N;
  if (src.empty() || dest.Length() >= bound)
    return;
  const std::size_t count = src.size() < bound - dest.Length() ? src.size() : bound - dest.Length();
  MoveBytes(src.data(), dest.Data() + dest.Length(), count);
  dest.SetLength(dest.Length() + count);
}

// Replaces the first count occurrences of old_ch at or after position start.
template <std::size_t N>
inline void ReplaceChar(BoundedString<N>& s, char old_ch, char new_ch, std::uint8_t start,
                        std::uint8_t count) {
  if (s.Empty() || count == 0)
    return;
  char* const chars = s.Data();
  const std::size_t length = s.Length();
  std::size_t replaced = 0;
  for (std::size_t i = start == 0 ? 0 : start - 1u; i < length && replaced < count; ++i) {
    if (chars[i] == old_ch) {
      chars[i] = new_ch;
      ++replaced;
    }
  }
}

// Up to count characters of s from position index (0 counts as 1).
String CopyText(std::string_view s, std::uint8_t index, std::uint8_t count);

// The characters CopyText(s, index, count) gives, seen in place in s.
constexpr std::string_view CopyTextView(std::string_view s, std::uint8_t index,
                                        std::uint8_t count) {
  const std::size_t from = index == 0 ? 1 : index;
  if (from > s.size())
    return {};
  return s.substr(from - 1, count);
}

// s followed by blanks up to width characters; a longer s is not cut.
String PadRight(std::string_view s, std::uint8_t width);

// Blanks up to width characters, then s; a longer s is not cut.
String PadLeft(std::string_view s, std::uint8_t width);

// PadRight in place: blanks behind s's characters up to width, or up to s's
// capacity when that is smaller; a longer s stays as it is.
template <std::size_t N>
inline void PadRightInPlace(BoundedString<N>& s, std::uint8_t width) {
  const std::size_t target = width < N ? width : N;
  const std::size_t used = s.Length();
  if (used >= target)
    return;
  FillBytes(s.Data() + used, target - used, ' ');
  s.SetLength(target);
}

template <std::size_t N>
String CopyText(const BoundedString<N>& s, std::uint8_t index, std::uint8_t count) {
  return CopyText(s.View(), index, count);
}
template <std::size_t N>
String PadRight(const BoundedString<N>& s, std::uint8_t width) {
  return PadRight(s.View(), width);
}
template <std::size_t N>
String PadLeft(const BoundedString<N>& s, std::uint8_t width) {
  return PadLeft(s.View(), width);
}

}  // namespace toolkit
