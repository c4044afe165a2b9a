/*
 * Code page 437: the glyph a PC shows for each byte, as Unicode, and back.
 * 00h-1Fh and 7Fh map to their glyphs (00h to a blank), never to controls.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The glyph of byte as a Unicode code point.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte for a Unicode character that code page 437 has: its glyph, an
// ASCII character, or a C0 control / DEL as itself; none otherwise.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// Appends the UTF-8 encoding of code_point to out.
void AppendUtf8(std::string& out, char32_t code_point);

// Appends code page 437 bytes to out as UTF-8 glyphs.
void AppendCp437AsUtf8(std::string& out, std::string_view bytes);

// Code page 437 bytes as UTF-8 glyphs.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace platform
