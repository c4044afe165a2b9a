/*
 * The frame-character table, frames, shadows and the opening animation, in
 * absolute screen coordinates on CurrentScreen.
 */
#include "toolkit/frames.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "platform/pc/console.h"
#include "toolkit/screen_surface.h"

namespace toolkit {

namespace {

constexpr FrameCharSet MakeSet(std::initializer_list<std::uint8_t> chars) {
  FrameCharSet set;
  std::size_t position = 1;
  for (std::uint8_t ch : chars)
    set[position++] = ch;
  return set;
}

constexpr FrameCharSet Uniform(std::uint8_t ch) {
  FrameCharSet set;
  for (std::size_t position = 1; position <= FrameCharSet::kSize; ++position)
    set[position] = ch;
  return set;
}

// Shades: the shade character everywhere but the divider and crossing lines.
constexpr FrameCharSet Shade(std::uint8_t ch) {
  return MakeSet({ch, ch, ch, ch, ch, ch, ch, ch, ch, 0xC4, ch, ch, 0xB3, ch, 0xC5});
}

constexpr platform::Table<FrameCharSet, kFrameStyles> MakeFrameChars() {
  platform::Table<FrameCharSet, kFrameStyles> table;
  table[1] = Uniform(0x20);
  table[2] = MakeSet(
      {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9, 0xC3, 0xC4, 0xB4, 0xC2, 0xB3, 0xC1, 0xC5});
  table[3] = MakeSet(
      {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC, 0xCC, 0xCD, 0xB9, 0xCB, 0xBA, 0xCA, 0xCE});
  table[4] = MakeSet(
      {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE, 0xC6, 0xCD, 0xB5, 0xD1, 0xB3, 0xCF, 0xD8});
  table[5] = MakeSet(
      {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD, 0xC7, 0xC4, 0xB6, 0xD2, 0xBA, 0xD0, 0xD7});
  table[6] = MakeSet(
      {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xC4, 0xDB, 0xDB, 0xB3, 0xDB, 0xC5});
  table[7] = MakeSet(
      {0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB, 0xDB, 0xC4, 0xDB, 0xDF, 0xB3, 0xDC, 0xC5});
  table[8] = MakeSet(
      {0xDE, 0xDF, 0xDD, 0xDE, 0xDD, 0xDE, 0xDC, 0xDD, 0xDE, 0xC4, 0xDD, 0xDF, 0xB3, 0xDC, 0xC5});
  table[9] = MakeSet(
      {0xDC, 0xDC, 0xDC, 0xDD, 0xDE, 0xDF, 0xDF, 0xDF, 0xDD, 0xC4, 0xDE, 0xDC, 0xB3, 0xDF, 0xC5});
  table[10] = Shade(0xB0);
  table[11] = Shade(0xB1);
  table[12] = Shade(0xB2);
  table[13] = Uniform(0xFA);
  table[14] = Uniform(0xF9);
  return table;
}

std::string_view OneChar(const std::uint8_t& ch) {
  return std::string_view(reinterpret_cast<const char*>(&ch), 1);
}

}  // namespace

const platform::Table<FrameCharSet, kFrameStyles> FrameChars = MakeFrameChars();

std::uint16_t ExplodeDelay = 12;

void DrawFrame(std::uint8_t top, std::uint8_t left, std::uint8_t height, std::uint8_t width,
               bool clear, const FramePaint& paint) {
  const auto inner_height = static_cast<std::uint8_t>(height - 2);
  const auto inner_width = static_cast<std::uint8_t>(width - 2);
  if (paint.style != 0) {
    const FrameCharSet& chars = FrameChars[paint.style];
    const std::uint16_t attr = paint.frame_attr;
    const auto bottom = static_cast<std::uint8_t>(top + height - 1);
    WriteTextAt(top, left, attr, OneChar(chars[kFrameTopLeft]));
    FillHere(1, inner_width, attr, chars[kFrameTop]);
    WriteTextHere(attr, OneChar(chars[kFrameTopRight]));
    FillRect(static_cast<std::uint8_t>(top + 1), left, inner_height, 1, attr, chars[kFrameLeft]);
    FillRect(static_cast<std::uint8_t>(top + 1), static_cast<std::uint8_t>(left + width - 1),
             inner_height, 1, attr, chars[kFrameRight]);
    WriteTextAt(bottom, left, attr, OneChar(chars[kFrameBottomLeft]));
    FillHere(1, inner_width, attr, chars[kFrameBottom]);
    WriteTextHere(attr, OneChar(chars[kFrameBottomRight]));
  }
  if (!clear)
    return;
  if (paint.style != 0) {
    FillRect(static_cast<std::uint8_t>(top + 1), static_cast<std::uint8_t>(left + 1), inner_height,
             inner_width, paint.text_attr, ' ');
  } else {
    FillRect(top, left, height, width, paint.text_attr, ' ');
  }
}

void DrawShadow(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
                std::uint8_t height, std::uint8_t width, ShadowSide side) {
  const auto below = static_cast<std::uint8_t>(bottom + 1);
  const auto side_rows = static_cast<std::uint8_t>(height - 1);
  switch (side) {
    case ShadowSide::Right:
      FillRect(static_cast<std::uint8_t>(top + 1), static_cast<std::uint8_t>(right + 1), side_rows,
               2, ShadowAttr, ShadowChar);
      FillRect(below, static_cast<std::uint8_t>(left + 2), 1, width, ShadowAttr, ShadowChar);
      break;
    case ShadowSide::Left:
      FillRect(static_cast<std::uint8_t>(top + 1), static_cast<std::uint8_t>(left - 2), side_rows,
               2, ShadowAttr, ShadowChar);
      FillRect(below, static_cast<std::uint8_t>(left - 2), 1, width, ShadowAttr, ShadowChar);
      break;
    case ShadowSide::None:
      break;
  }
}

void Explode(std::uint8_t top, std::uint8_t left, std::uint8_t height, std::uint8_t width,
             const FramePaint& paint) {
  // A box without rows or columns has no steps (and would divide by zero).
  if (height == 0 || width == 0)
    return;
  // Signed arithmetic, so that a column left of the window is caught by the
  // comparison with Left instead of wrapping round to the right edge.
  int r = top + height / 2 - 1;
  int c = left + width / 2 - 1;
  int h = 0;
  int w = 0;
  const int step = std::min(width / height + 1, 4);
  do {
    r = std::max<int>(top, r - 1);
    c = std::max<int>(left, c - step);
    h = std::min<int>(height, h + 2);
    w = std::min<int>(width, w + 2 * step);
    if (!CurrentScreen.SnowCheck)
      platform::Delay(ExplodeDelay);
    DrawFrame(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(c),
              static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(w), true, paint);
  } while (w != width || h != height);
}

}  // namespace toolkit
