/*
 * Host messages: control bytes escaped, so that what VORN echoes can only be
 * read, never obeyed, by the terminal.
 */
#include "platform/text/host_messages.h"

#include <cstdint>
#include <cstdio>

#include "platform/text/utf8_text.h"

namespace platform {

namespace {

void AppendHexByte(std::string& out, std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

// The length of the well-formed UTF-8 character at the start of text that is
// no C1 control, or 0.
std::size_t ShownUtf8Length(std::string_view text) {
  const std::size_t length = Utf8CharLength(text);
  // U+0080-U+009F, the C1 controls, are C2 80 to C2 9F.
  if (length == 2 && static_cast<std::uint8_t>(text[0]) == 0xC2 &&
      static_cast<std::uint8_t>(text[1]) <= 0x9F)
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
    } else if (const std::size_t length = byte >= 0x80 ? ShownUtf8Length(text.substr(at)) : 0) {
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
