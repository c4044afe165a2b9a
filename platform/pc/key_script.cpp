/*
 * Key scripts: the parser from UTF-8 text to PC keys, and the key source that
 * types the parsed keys ahead of the terminal (or alone).
 */
#include "platform/pc/key_script.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "platform/pc/keyboard.h"
#include "platform/pc/program_end.h"
#include "platform/text/cp437.h"

namespace platform {

namespace {

struct NamedKey {
  std::string_view name;
  PcKey key;
};

constexpr std::array<NamedKey, 26> kNamedKeys = {{
    {"Enter", {13, 0}},         {"Esc", {27, 0}},
    {"Backspace", {8, 0}},      {"Tab", {9, 0}},
    {"Up", {0, scan::kUp}},     {"Down", {0, scan::kDown}},
    {"Left", {0, scan::kLeft}}, {"Right", {0, scan::kRight}},
    {"Home", {0, scan::kHome}}, {"End", {0, scan::kEnd}},
    {"PgUp", {0, scan::kPgUp}}, {"PgDn", {0, scan::kPgDn}},
    {"Ins", {0, scan::kIns}},   {"Del", {0, scan::kDel}},
    {"F1", {0, scan::kF1}},     {"F2", {0, scan::kF1 + 1}},
    {"F3", {0, scan::kF1 + 2}}, {"F4", {0, scan::kF1 + 3}},
    {"F5", {0, scan::kF1 + 4}}, {"F6", {0, scan::kF1 + 5}},
    {"F7", {0, scan::kF1 + 6}}, {"F8", {0, scan::kF1 + 7}},
    {"F9", {0, scan::kF1 + 8}}, {"F10", {0, scan::kF10}},
    {"F11", {0, scan::kF11}},   {"F12", {0, scan::kF12}},
}};

char AsciiLower(char ch) {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i]))
      return false;
  return true;
}

std::optional<PcKey> FindNamedKey(std::string_view name) {
  for (const NamedKey& named : kNamedKeys)
    if (SameNameIgnoringCase(named.name, name))
      return named.key;
  return std::nullopt;
}

// Decodes one UTF-8 character at text[at]; advances at. None for a byte
// sequence that is not well-formed UTF-8 (overlong forms and surrogates included).
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code_point = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code_point = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code_point = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size())
    return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80)
      return std::nullopt;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  if (code_point < smallest || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF))
    return std::nullopt;
  at += length;
  return code_point;
}

std::string CodePointName(char32_t code_point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
  return text;
}

KeyScript Failure(std::string error) {
  return KeyScript{{}, std::move(error)};
}

}  // namespace

KeyScript ParseKeyScript(std::string_view script) {
  KeyScript result;
  std::size_t at = 0;
  while (at < script.size()) {
    if (script[at] == '{') {
      if (at + 1 < script.size() && script[at + 1] == '{') {
        result.keys.push_back(PcKey{'{', 0});
        at += 2;
        continue;
      }
      const std::size_t close = script.find('}', at + 1);
      if (close == std::string_view::npos)
        return Failure("unclosed brace " + std::string(script.substr(at)) + " in --keys");
      const std::string_view name = script.substr(at + 1, close - at - 1);
      const std::optional<PcKey> key = FindNamedKey(name);
      if (!key)
        return Failure("unknown key name {" + std::string(name) + "} in --keys");
      result.keys.push_back(*key);
      at = close + 1;
      continue;
    }
    const std::size_t start = at;
    const std::optional<char32_t> code_point = DecodeUtf8(script, at);
    if (!code_point)
      return Failure("invalid UTF-8 at byte " + std::to_string(start + 1) + " in --keys");
    const std::optional<std::uint8_t> byte = UnicodeToCp437(*code_point);
    if (!byte) {
      return Failure("character " + std::string(script.substr(start, at - start)) + " (" +
                     CodePointName(*code_point) + ") is not in code page 437, in --keys");
    }
    result.keys.push_back(PcKey{*byte, 0});
  }
  return result;
}

std::optional<PcKey> ScriptKeySource::NextKey(bool wait) {
  if (next_ < keys_.size())
    return keys_[next_++];
  if (fallback_)
    return fallback_->NextKey(wait);
  if (wait)
    HaltWithMessage(2, "key script ran out");
  return std::nullopt;
}

}  // namespace platform
