/*
 * Helpers on bounded strings: number to text, case conversion, appending up
 * to a limit, replacing a character, substrings and padding. Positions count
 * from 1. In-place operations never make a string longer than it is, except
 * AppendLimited, which stops at its limit; returned strings hold up to 255
 * characters and are cut by the variable they are stored in.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/bounded_string.h"

namespace toolkit {

using platform::BoundedString;
using platform::String;

// Byte moves and fills: short counts byte by byte, longer ones by words after
// one byte that brings the destination to an even address.
void MoveBytes(const char* from, char* to, std::size_t count);
void FillBytes(char* to, std::size_t count, char value);

// The decimal text of value, padded on the left with blanks to width; never cut.
String IntToText(std::int32_t value, std::int16_t width);

// Turns 'A'-'Z' into 'a'-'z' in place; every other byte stays.
template <std::size_t N>
void LowerCase(BoundedString<N>& s) {
  for (std::size_t i = 1; i <= s.Length(); ++i) {
    const unsigned char ch = s.At(i);
    if (ch >= 0x41 && ch <= 0x5A)
      s.SetAt(i, ch | 0x20);
  }
}

// Turns 'a'-'z' into 'A'-'Z' in place; every other byte stays.
template <std::size_t N>
void UpperCase(BoundedString<N>& s) {
  for (std::size_t i = 1; i <= s.Length(); ++i) {
    const unsigned char ch = s.At(i);
    if (ch >= 0x61 && ch <= 0x7A)
      s.SetAt(i, ch & ~0x20);
  }
}

// Appends as much of src as fits in limit characters (and in dest's capacity).
template <std::size_t N>
void AppendLimited(BoundedString<N>& dest, std::string_view src, std::uint8_t limit) {
  const std::size_t bound = limit < N ? limit : N;
  if (src.empty() || dest.Length() >= bound)
    return;
  const std::size_t count = src.size() < bound - dest.Length() ? src.size() : bound - dest.Length();
  MoveBytes(src.data(), dest.Data() + dest.Length(), count);
  dest.SetLength(dest.Length() + count);
}

// Replaces the first count occurrences of old_ch at or after position start.
template <std::size_t N>
void ReplaceChar(BoundedString<N>& s, char old_ch, char new_ch, std::uint8_t start,
                 std::uint8_t count) {
  if (s.Empty() || count == 0)
    return;
  std::size_t position = start == 0 ? 1 : start;
  std::size_t replaced = 0;
  for (; position <= s.Length() && replaced < count; ++position) {
    if (s.At(position) == static_cast<unsigned char>(old_ch)) {
      s.SetAt(position, static_cast<unsigned char>(new_ch));
      ++replaced;
    }
  }
}

// Up to count characters of s from position index (0 counts as 1).
String CopyText(std::string_view s, std::uint8_t index, std::uint8_t count);

// s followed by blanks up to width characters; a longer s is not cut.
String PadRight(std::string_view s, std::uint8_t width);

// Blanks up to width characters, then s; a longer s is not cut.
String PadLeft(std::string_view s, std::uint8_t width);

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
