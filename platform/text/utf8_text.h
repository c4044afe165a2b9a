/*
 * UTF-8 checks: whether text is well-formed, the length of its first
 * character, and a form of any bytes that is valid UTF-8 (a host name need
 * not be).
 */
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view text);

// text with each byte that is not part of a well-formed UTF-8 character
// replaced by U+FFFD; well-formed text is returned as it is.
std::string Utf8OrReplacement(std::string_view text);

// The length of the well-formed UTF-8 character at the start of text; 0 when
// none starts there.
std::size_t Utf8CharLength(std::string_view text);

}  // namespace platform
