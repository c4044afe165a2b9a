/*
 * XML escaping and its reverse for the DAT manifest.
 */
#include "platform/text/xml_text.h"

#include <cstdint>

#include "platform/text/cp437.h"
#include "platform/text/utf8_text.h"

namespace platform {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Characters XML 1.0 allows: tab, LF, CR, U+0020-U+D7FF, U+E000-U+FFFD, U+10000 up.
bool XmlAllows(char32_t ch) {
  return ch == 0x09 || ch == 0x0A || ch == 0x0D || (ch >= 0x20 && ch <= 0xD7FF) ||
         (ch >= 0xE000 && ch <= 0xFFFD) || (ch >= 0x10000 && ch <= 0x10FFFF);
}

char32_t DecodeUtf8(std::string_view text, std::size_t length) {
  const auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[i]));
  };
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
      return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
             (byte(3) & 0x3F);
  }
}

bool ParseReference(std::string_view body, char32_t& ch) {
  if (body == "amp") {
    ch = '&';
  } else if (body == "lt") {
    ch = '<';
  } else if (body == "gt") {
    ch = '>';
  } else if (body == "quot") {
    ch = '"';
  } else if (body == "apos") {
    ch = '\'';
  } else if (body.size() >= 2 && body[0] == '#') {
    const bool hex = body[1] == 'x';
    std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
      return false;
    std::uint32_t value = 0;
    for (const char d : digits) {
      unsigned digit = 0;
      if (d >= '0' && d <= '9')
        digit = static_cast<unsigned>(d - '0');
      else if (hex && d >= 'a' && d <= 'f')
        digit = static_cast<unsigned>(d - 'a' + 10);
      else if (hex && d >= 'A' && d <= 'F')
        digit = static_cast<unsigned>(d - 'A' + 10);
      else
        return false;
      value = value * (hex ? 16 : 10) + digit;
    }
    ch = value;
    return XmlAllows(ch);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8CharLength(text);
    if (length == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    const char32_t ch = DecodeUtf8(text, length);
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        if (XmlAllows(ch))
          out.append(text.substr(0, length));
        else
          out += kReplacement;
    }
    text.remove_prefix(length);
  }
}

bool XmlUnescape(std::string_view text, std::string& out, std::string& reason) {
  out.clear();
  while (!text.empty()) {
    const char ch = text.front();
    if (ch == '<' || ch == '"') {
      reason = std::string("a bare ") + ch + " in a value";
      return false;
    }
    if (ch != '&') {
      out += ch;
      text.remove_prefix(1);
      continue;
    }
    const std::size_t end = text.find(';');
    char32_t referenced = 0;
    if (end == std::string_view::npos || !ParseReference(text.substr(1, end - 1), referenced)) {
      reason = "a bad character reference " +
               std::string(text.substr(0, end == std::string_view::npos ? 8 : end + 1));
      return false;
    }
    AppendUtf8(out, referenced);
    text.remove_prefix(end + 1);
  }
  if (!IsUtf8(out)) {
    reason = "a value that is not UTF-8";
    return false;
  }
  return true;
}

}  // namespace platform
