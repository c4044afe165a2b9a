/*
 * The drawing surface and its primitive writers. Every primitive works on
 * CurrentScreen: a text-mode buffer of Rows x Columns cells (character byte,
 * then attribute byte) at Buffer. Rows and columns are absolute screen
 * positions counted from 1; the cell at (r, c) lies ((r - 1) * Columns +
 * (c - 1)) * 2 bytes from Buffer. Nothing is clipped: a write that passes the
 * right edge goes on in the next row. With SnowCheck on, every store is timed
 * to the CGA status port's retrace.
 *
 * Attribute words: the low byte is the PC text attribute; bit 15 set means
 * "leave attributes alone" (character-only writing, attribute-only writers do
 * nothing).
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/memory.h"
#include "platform/text/bounded_string.h"

namespace toolkit {

// Bit 15 of an attribute word: write characters only.
inline constexpr std::uint16_t kKeepAttributes = 0x8000;

// Cursor shape bits 13-14 (visibility); 2000h hides the cursor.
inline constexpr std::uint16_t kCursorVisibilityBits = 0x6000;
inline constexpr std::uint16_t kCursorHidden = 0x2000;
inline constexpr std::uint16_t kCursorShown = 0;

// One drawing surface. Copied whole into and out of window records.
struct ScreenDescriptor {
  std::uint8_t Rows = 25;
  std::uint8_t Columns = 80;
  std::uint16_t Size = 25 * 80 * 2;  // Rows x Columns x 2 bytes
  bool SnowCheck = false;            // stores wait for the retrace
  std::uint16_t OutputPosition = 0;  // byte offset from Buffer of the cell after the last written
  platform::FarAddress Buffer{0, platform::kColourVideoSegment};
};

// The surface every primitive reads and updates.
extern ScreenDescriptor CurrentScreen;

// Writes text from (row, column) in attr; OutputPosition ends after it.
void WriteTextAt(std::uint8_t row, std::uint8_t column, std::uint16_t attr, std::string_view text);

// Writes text on row centred between columns left and right (first column
// (left + right + 1 - length) div 2); OutputPosition ends after it.
void WriteTextCentred(std::uint8_t row, std::uint8_t left, std::uint8_t right, std::uint16_t attr,
                      std::string_view text);

// Writes text from OutputPosition and advances it.
void WriteTextHere(std::uint16_t attr, std::string_view text);

// Fills height rows of width cells from (top, left) with ch in attr;
// OutputPosition ends after the last cell filled.
void FillRect(std::uint8_t top, std::uint8_t left, std::uint8_t height, std::uint8_t width,
              std::uint16_t attr, std::uint8_t ch);

// As FillRect, from the cell at OutputPosition.
void FillHere(std::uint8_t height, std::uint8_t width, std::uint16_t attr, std::uint8_t ch);

// Copies a rectangle row by row into a contiguous buffer of height x width x 2 bytes.
void SaveRect(std::uint8_t top, std::uint8_t left, std::uint8_t height, std::uint8_t width,
              platform::FarAddress dest);

// Copies a buffer made by SaveRect back into the rectangle.
void RestoreRect(std::uint8_t top, std::uint8_t left, std::uint8_t height, std::uint8_t width,
                 platform::FarAddress source);

// Puts OutputPosition on (row, column).
void SetOutputPos(std::uint8_t row, std::uint8_t column);

// The byte offset from Buffer of the cell at (row, column), in 16-bit arithmetic.
std::uint16_t CellOffset(std::uint8_t row, std::uint8_t column);

// Makes page the page that writes and cursor calls address, when it exists.
void SetWritePage(std::uint8_t page);

// Shows display page page, when it exists.
void ShowPage(std::uint8_t page);

// Moves the BIOS cursor of WritePage to (row, column).
void SetCursorPos(std::uint8_t row, std::uint8_t column);

// Row (from 1) of the BIOS cursor of WritePage.
std::uint8_t CursorRow();

// Column (from 1) of the BIOS cursor of WritePage.
std::uint8_t CursorColumn();

// The BIOS cursor type word: start scan line high, end scan line low.
std::uint16_t GetCursorShape();

// Sets the BIOS cursor type.
void SetCursorShape(std::uint16_t shape);

// Keeps the cursor's scan lines and takes its visibility bits (13-14) from
// mode: 2000h hides the cursor, 0 shows it.
void SetCursorMode(std::uint16_t mode);

// Bounded-string forms of the text writers.
template <std::size_t N>
void WriteTextAt(std::uint8_t row, std::uint8_t column, std::uint16_t attr,
                 const platform::BoundedString<N>& text) {
  WriteTextAt(row, column, attr, text.View());
}
template <std::size_t N>
void WriteTextCentred(std::uint8_t row, std::uint8_t left, std::uint8_t right, std::uint16_t attr,
                      const platform::BoundedString<N>& text) {
  WriteTextCentred(row, left, right, attr, text.View());
}
template <std::size_t N>
void WriteTextHere(std::uint16_t attr, const platform::BoundedString<N>& text) {
  WriteTextHere(attr, text.View());
}

}  // namespace toolkit
