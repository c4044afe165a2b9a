/*
 * Bounded strings: length-prefixed texts with a fixed capacity of at most 255
 * characters. The characters are bytes of code page 437, never UTF-8.
 * Assigning a longer text keeps its first Capacity characters. Texts compare
 * byte by byte by unsigned code; a prefix is smaller than the longer text; no
 * case folding. Positions passed to At() and SetAt() count from 1.
 */
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

// Compares two texts byte by byte by unsigned character code (char_traits<char>
// orders characters as unsigned char, and a prefix comes first).
constexpr std::strong_ordering CompareText(std::string_view a, std::string_view b) {
  return a.compare(b) <=> 0;
}

template <std::size_t Capacity>
class BoundedString {
  static_assert(Capacity >= 1 && Capacity <= 255, "a bounded string holds 1 to 255 characters");

 public:
  static constexpr std::size_t kCapacity = Capacity;

  constexpr BoundedString() = default;
  // Implicit on purpose: assignment from any text cuts it, as the design's strings do.
  constexpr BoundedString(std::string_view text) { Assign(text); }
  constexpr BoundedString(const char* text) { Assign(std::string_view(text)); }
  template <std::size_t Other>
  constexpr BoundedString(const BoundedString<Other>& other) {
    AssignFrom(other);
  }

  constexpr BoundedString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  constexpr BoundedString& operator=(const char* text) {
    Assign(std::string_view(text));
    return *this;
  }
  template <std::size_t Other>
  constexpr BoundedString& operator=(const BoundedString<Other>& other) {
    AssignFrom(other);
    return *this;
  }

  // Replaces the text with the first Capacity characters of text (which may
  // lie within this string's own characters).
  constexpr void Assign(std::string_view text) {
    const std::size_t count = std::min(text.size(), Capacity);
    for (std::size_t i = 0; i < count; ++i)
      chars_[i] = text[i];
    length_ = static_cast<std::uint8_t>(count);
  }

  // Appends as much of text as fits in the capacity.
  constexpr void Append(std::string_view text) {
    const std::size_t room = Capacity - length_;
    const std::size_t count = std::min(room, text.size());
    char* const end = chars_ + length_;
    for (std::size_t i = 0; i < count; ++i)
      end[i] = text[i];
    length_ = static_cast<std::uint8_t>(length_ + count);
  }
  constexpr void Append(char ch) {
    if (length_ < Capacity)
      chars_[length_++] = ch;
  }

  constexpr std::size_t Length() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  constexpr std::string_view View() const { return std::string_view(chars_, length_); }
  std::string Str() const { return std::string(View()); }

  // The character at position (1 .. Length()).
  constexpr unsigned char At(std::size_t position) const {
    return static_cast<unsigned char>(chars_[position - 1]);
  }
  constexpr void SetAt(std::size_t position, unsigned char ch) {
    chars_[position - 1] = static_cast<char>(ch);
  }
  // Sets the length byte; characters beyond the old length are whatever the buffer holds.
  constexpr void SetLength(std::size_t length) {
    length_ = static_cast<std::uint8_t>(std::min(length, Capacity));
  }
  constexpr char* Data() { return chars_; }
  constexpr const char* Data() const { return chars_; }

  template <std::size_t Other>
  constexpr bool operator==(const BoundedString<Other>& other) const {
    return View() == other.View();
  }
  constexpr bool operator==(std::string_view other) const { return View() == other; }
  constexpr bool operator==(const char* other) const { return View() == std::string_view(other); }
  template <std::size_t Other>
  constexpr std::strong_ordering operator<=>(const BoundedString<Other>& other) const {
    return CompareText(View(), other.View());
  }
  constexpr std::strong_ordering operator<=>(std::string_view other) const {
    return CompareText(View(), other);
  }

 private:
  // Copying a short buffer whole, its characters beyond the length with it,
  // takes a few fixed moves where a copy of the length needs a loop; those
  // characters are whatever the buffer holds either way.
  static constexpr std::size_t kWholeBufferCopy = 64;

  template <std::size_t Other>
  constexpr void AssignFrom(const BoundedString<Other>& other) {
    constexpr std::size_t kBlock = std::min(Capacity, Other);
    if (std::is_constant_evaluated() || kBlock > kWholeBufferCopy) {
      Assign(other.View());
      return;
    }
    std::memcpy(chars_, other.Data(), kBlock);
    length_ = static_cast<std::uint8_t>(std::min(other.Length(), Capacity));
  }

  std::uint8_t length_ = 0;
  char chars_[Capacity];
};

// The run-time's own string type: any text of up to 255 characters.
using String = BoundedString<255>;

template <std::size_t A, std::size_t B>
constexpr String operator+(const BoundedString<A>& a, const BoundedString<B>& b) {
  String result(a.View());
  result.Append(b.View());
  return result;
}
template <std::size_t A>
constexpr String operator+(const BoundedString<A>& a, std::string_view b) {
  String result(a.View());
  result.Append(b);
  return result;
}
template <std::size_t A>
constexpr String operator+(const BoundedString<A>& a, const char* b) {
  return a + std::string_view(b);
}
template <std::size_t A>
constexpr String operator+(std::string_view a, const BoundedString<A>& b) {
  String result(a);
  result.Append(b.View());
  return result;
}
template <std::size_t A>
constexpr String operator+(const char* a, const BoundedString<A>& b) {
  return std::string_view(a) + b;
}
template <std::size_t A>
constexpr String operator+(const BoundedString<A>& a, char b) {
  String result(a.View());
  result.Append(b);
  return result;
}

}  // namespace platform
