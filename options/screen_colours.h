/*
 * The colours of the options screen and its field editors (attribute
 * bytes: background * 16 + foreground).
 */
#pragma once

#include <cstdint>

namespace options {

inline constexpr std::uint16_t kValueAttr = 31;     // white on blue: interior and values
inline constexpr std::uint16_t kLabelAttr = 30;     // yellow on blue: frame and labels
inline constexpr std::uint16_t kGreyedAttr = 24;    // dark grey on blue: greyed rows
inline constexpr std::uint16_t kTitleAttr = 29;     // light magenta on blue: left-hand title
inline constexpr std::uint16_t kHintAttr = 29;      // light magenta on blue: "(Yes,No)"
inline constexpr std::uint16_t kEditingAttr = 113;  // blue on light grey: the value being changed
inline constexpr std::uint16_t kInvalidPathAttr = 79;  // white on red: the "Invalid Path" box

}  // namespace options
