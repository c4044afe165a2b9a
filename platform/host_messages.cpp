/*
 * Host messages: control bytes escaped, so that what VORN echoes can only be
 * read, never obeyed, by the terminal.
 */
#include "platform/host_messages.h"

#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

void AppendHexByte(std::string& out, std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

// The length of the well-formed UTF-8 character at text[at] (2 to 4 bytes),
// or 0 when the bytes there are not one.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size())
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[at + i]);
    if (i == 1 ? (byte < low || byte > high) : (byte & 0xC0) != 0x80)
      return 0;
  }
  // U+0080-U+009F, the C1 controls, are C2 80 to C2 9F.
  if (lead == 0xC2 && static_cast<std::uint8_t>(text[at + 1]) <= 0x9F)
    return 0;
  return length;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++at;
    } else if (const std::size_t length = byte >= 0x80 ? Utf8Length(text, at) : 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      AppendHexByte(out, byte);
      ++at;
    }
  }
  return out;
}

std::string HostMessage(std::string_view text) {
  std::string message;
  for (;;) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.starts_with(kMessagePrefix))
      line.remove_prefix(kMessagePrefix.size());
    message += kMessagePrefix;
    message += EscapeControls(line);
    if (end == std::string_view::npos)
      return message;
    message += '\n';
    text.remove_prefix(end + 1);
  }
}

void PrintHostMessage(std::string_view text) {
  const std::string line = HostMessage(text) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

std::string ShellWord(std::string_view text) {
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@%";
  if (!text.empty() && text.find_first_not_of(kPlain) == std::string_view::npos)
    return std::string(text);
  std::string word = "'";
  for (char ch : text)
    word += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return word + "'";
}

}  // namespace platform
