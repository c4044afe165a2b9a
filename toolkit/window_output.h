/*
 * Text output in the active window, in window coordinates: row 1, column 1
 * is the first cell inside the frame; screen row = InnerTop + row - 1 and
 * screen column = InnerLeft + column - 1, in 8-bit arithmetic. Texts are
 * written in WindowTextAttr and are not clipped; only frame titles are cut.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/bounded_string.h"

namespace toolkit {

// Frame-line cells kept between a corner and a left- or right-aligned title.
inline constexpr std::uint8_t TitleMargin = 1;

// Edges and alignments of frame titles.
inline constexpr std::uint8_t kEdgeTop = 4;
inline constexpr std::uint8_t kEdgeBottom = 5;
inline constexpr std::uint8_t kAlignLeft = 8;
inline constexpr std::uint8_t kAlignRight = 9;
inline constexpr std::uint8_t kAlignCentre = 11;

// Writes text at window (row, column) in WindowTextAttr; the cursor stays.
void WriteAt(std::uint8_t row, std::uint8_t column, std::string_view text);

// Writes text on window row row, centred in the interior, in WindowTextAttr.
void WriteCentred(std::uint8_t row, std::string_view text);

// Writes a title on the top frame row (edge 5: the bottom one), aligned
// left (8), right (9) or centred (anything else), cut to the frame's width
// less the margins; the output position is kept.
void WriteFrameTitle(std::uint8_t edge, std::uint8_t align, std::uint16_t attr,
                     std::string_view text);

// Redraws the top (edge 5: bottom) frame row between the corners, erasing titles.
void ClearFrameTitle(std::uint8_t edge);

// Blanks the interior in WindowTextAttr and puts output and cursor on (1, 1).
void ClearWindow();

// Sets the window's cursor position, moving the hardware cursor for an
// on-screen window; no range test is made.
void GotoWindowXY(std::uint8_t row, std::uint8_t column);

// Blanks window row row from column to the interior's right edge in attr.
void ClearLineFrom(std::uint8_t row, std::uint8_t column, std::uint16_t attr);

// Bounded-string forms of the text writers.
template <std::size_t N>
void WriteAt(std::uint8_t row, std::uint8_t column, const platform::BoundedString<N>& text) {
  WriteAt(row, column, text.View());
}
template <std::size_t N>
void WriteCentred(std::uint8_t row, const platform::BoundedString<N>& text) {
  WriteCentred(row, text.View());
}
template <std::size_t N>
void WriteFrameTitle(std::uint8_t edge, std::uint8_t align, std::uint16_t attr,
                     const platform::BoundedString<N>& text) {
  WriteFrameTitle(edge, align, attr, text.View());
}

}  // namespace toolkit
