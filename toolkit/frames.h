/*
 * Frames in fourteen character styles, drop shadows and the opening
 * animation ("explode"), drawn through the screen primitives on
 * CurrentScreen in absolute screen coordinates.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text/table.h"

namespace toolkit {

inline constexpr std::uint8_t kFrameStyles = 14;

// Positions in a frame style's characters.
inline constexpr std::size_t kFrameTopLeft = 1, kFrameTop = 2, kFrameTopRight = 3, kFrameLeft = 4,
                             kFrameRight = 5, kFrameBottomLeft = 6, kFrameBottom = 7,
                             kFrameBottomRight = 8;

// The 15 characters of each frame style 1-14 (style 0 is no frame).
using FrameCharSet = platform::Table<std::uint8_t, 15>;
extern const platform::Table<FrameCharSet, kFrameStyles> FrameChars;

// A shadow is black blanks.
inline constexpr std::uint16_t ShadowAttr = 0x0000;
inline constexpr std::uint8_t ShadowChar = 0x20;

// Milliseconds before each step of the opening animation; set by InitWindows.
extern std::uint16_t ExplodeDelay;

// Which shadow a window casts.
enum class ShadowSide { None, Left, Right };

// A frame's style and colours.
struct FramePaint {
  std::uint8_t style = 0;  // 0-14; 0 draws no frame
  std::uint16_t frame_attr = 0;
  std::uint16_t text_attr = 0;
};

// Draws a frame around (top, left, height, width) and, with clear, blanks the
// interior (the whole rectangle without a frame) in the text attribute.
void DrawFrame(std::uint8_t top, std::uint8_t left, std::uint8_t height, std::uint8_t width,
               bool clear, const FramePaint& paint);

// Draws the shadow of a window's outer rectangle on the given side.
void DrawShadow(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
                std::uint8_t height, std::uint8_t width, ShadowSide side);

// Opens a framed box as a growing rectangle, waiting ExplodeDelay before each
// step unless snow checking is on; the interior is always cleared.
void Explode(std::uint8_t top, std::uint8_t left, std::uint8_t height, std::uint8_t width,
             const FramePaint& paint);

}  // namespace toolkit
