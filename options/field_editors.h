/*
 * The options screen's field editors: the Yes/No switch, the printer
 * chooser, the single-line text entry and the start-path test with its
 * "Invalid Path" box. Each editor works on the active window at a row and
 * column counted inside its frame, edits its option in place and returns the
 * key that ended the field.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/bounded_string.h"

namespace options {

// The key with which a field editor ends: a character code or a scan code.
enum class FieldExitKey : std::uint8_t { Enter = 13, Esc = 27, Up = 72, End = 79, Down = 80 };

// Sounds the speaker at 110 Hz for 250 ms.
void Beep();

// Edits a Yes/No option shown at (row, column): Left and Right flip it.
FieldExitKey EditYesNo(std::uint8_t row, std::uint8_t column, bool& option);

// Edits PrinterIndex, showing the model name at (row, column): Left and Right
// step through the profiles, wrapping at both ends.
FieldExitKey EditPrinter(std::uint8_t row, std::uint8_t column);

// Edits text at (row, column), appending up to max_length characters;
// text is the working copy's home, capacity 255.
FieldExitKey EditText(std::uint8_t row, std::uint8_t column, std::uint8_t max_length,
                      platform::String& text);

// Edits a bounded text of any capacity at (row, column), up to max_length characters.
template <std::size_t N>
FieldExitKey EditText(std::uint8_t row, std::uint8_t column, std::uint8_t max_length,
                      platform::BoundedString<N>& text) {
  platform::String value = text;
  const FieldExitKey key = EditText(row, column, max_length, value);
  text = value;
  return key;
}

// Writes text at (row, column) in WindowTextAttr, cut at the right edge of
// the active window's interior (a start path may be longer than the room left).
void WriteFieldText(std::uint8_t row, std::uint8_t column, std::string_view text);

// Edits FloppyName at (row, column), at most 21 characters.
FieldExitKey EditFloppyName(std::uint8_t row, std::uint8_t column);

// Edits CurrentPath at (row, column) until it passes CheckPath.
FieldExitKey EditPath(std::uint8_t row, std::uint8_t column);

// Tests path with DirectoryExists; when refused, empties it, shows the
// "Invalid Path" box until a key is pressed, and returns false.
bool CheckPath(platform::BoundedString<79>& path);

// True when path (cut to 79 characters) can be entered, and then it is the
// current drive and directory; otherwise drive and directory stay as they were.
bool DirectoryExists(std::string_view path);

}  // namespace options
