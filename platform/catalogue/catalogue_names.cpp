/*
 * Names folded, matched and scanned for a name search.
 */
#include "platform/catalogue/catalogue_names.h"

#include <string.h>

#include <algorithm>

namespace platform {

namespace {

bool IsWordByte(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte >= 0x80;
}

// The length of the UTF-8 character starting with byte (1 for a stray byte).
std::size_t CharLength(unsigned char byte) {
  if (byte >= 0xF0)
    return 4;
  if (byte >= 0xE0)
    return 3;
  if (byte >= 0xC0)
    return 2;
  return 1;
}

// The longest run of the word's text without * or ?, which every name it
// matches holds.
std::string_view LongestLiteral(const NameWord& word) {
  if (!word.pattern)
    return word.text;
  std::string_view best;
  std::string_view text = word.text;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find_first_of("*?"), text.size());
    if (end > best.size())
      best = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return best;
}

// The entry's two names from at (the start of its 8.3 name) on; end is past
// its long name's zero byte.
struct EntryNames {
  std::string_view name;
  std::string_view long_name;
  const char* end;
};

EntryNames NamesAt(const char* at, const char* blob_end) {
  EntryNames names{};
  const char* zero = static_cast<const char*>(memchr(at, 0, static_cast<std::size_t>(blob_end - at)));
  if (zero == nullptr) {
    names.name = std::string_view(at, static_cast<std::size_t>(blob_end - at));
    names.end = blob_end;
    return names;
  }
  names.name = std::string_view(at, static_cast<std::size_t>(zero - at));
  const char* second = zero + 1;
  const char* zero2 =
      second < blob_end
          ? static_cast<const char*>(memchr(second, 0, static_cast<std::size_t>(blob_end - second)))
          : nullptr;
  const char* long_end = zero2 != nullptr ? zero2 : blob_end;
  names.long_name = std::string_view(second, static_cast<std::size_t>(std::max(long_end - second, std::ptrdiff_t{0})));
  names.end = zero2 != nullptr ? zero2 + 1 : blob_end;
  return names;
}

bool EntryMatches(const EntryNames& names, std::span<const NameWord> words) {
  for (const NameWord& word : words) {
    if (!NameMatches(word, names.name) &&
        (names.long_name.empty() || !NameMatches(word, names.long_name)))
      return false;
  }
  return true;
}

}  // namespace

void AppendFolded(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out += text;
  for (std::size_t i = start; i < out.size(); ++i) {
    const char ch = out[i];
    if (ch >= 'A' && ch <= 'Z')
      out[i] = static_cast<char>(ch + ('a' - 'A'));
  }
}

std::string Folded(std::string_view text) {
  std::string out;
  AppendFolded(out, text);
  return out;
}

void AppendEntryNames(std::string& blob, std::string_view name, std::string_view long_name) {
  // A name holds no zero byte; one that did would end early, never run into the next.
  const std::size_t start = blob.size();
  AppendFolded(blob, name.substr(0, name.find('\0')));
  blob += '\0';
  const std::size_t long_start = blob.size();
  AppendFolded(blob, long_name.substr(0, long_name.find('\0')));
  // A long name that differs only in case matches as the 8.3 name does: kept once.
  if (std::string_view(blob).substr(long_start) ==
      std::string_view(blob).substr(start, long_start - start - 1))
    blob.resize(long_start);
  blob += '\0';
}

std::string_view MemberOwnName(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
    path.remove_suffix(1);
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool PatternMatches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;  // the pattern just after the last *
  std::size_t star_text = 0;                  // where the text stood when it was met
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_text = t;
      continue;
    }
    if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      t += std::min(CharLength(static_cast<unsigned char>(text[t])), text.size() - t);
      continue;
    }
    if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
      continue;
    }
    if (star == std::string_view::npos)
      return false;
    // The last * takes one more character.
    p = star;
    star_text += std::min(CharLength(static_cast<unsigned char>(text[star_text])),
                          text.size() - star_text);
    t = star_text;
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

bool NameMatches(const NameWord& word, std::string_view folded_name) {
  if (word.pattern)
    return PatternMatches(word.text, folded_name);
  if (word.text.empty())
    return true;
  for (std::size_t at = folded_name.find(word.text); at != std::string_view::npos;
       at = folded_name.find(word.text, at + 1)) {
    if (at == 0 || !IsWordByte(static_cast<unsigned char>(folded_name[at - 1])) ||
        !IsWordByte(static_cast<unsigned char>(word.text[0])))
      return true;
  }
  return false;
}

void FindInNames(std::string_view blob, std::span<const NameWord> words,
                 std::vector<std::uint32_t>& found) {
  const char* const begin = blob.data();
  const char* const end = begin + blob.size();
  // The longest literal any word holds: only entries holding it are looked at.
  std::string_view key;
  for (const NameWord& word : words) {
    const std::string_view literal = LongestLiteral(word);
    if (literal.size() > key.size())
      key = literal;
  }
  std::uint32_t index = 0;
  const char* at = begin;  // the start of entry index
  if (key.empty()) {
    while (at < end) {
      const EntryNames names = NamesAt(at, end);
      if (EntryMatches(names, words))
        found.push_back(index);
      at = names.end;
      ++index;
    }
    return;
  }
  while (at < end) {
    const void* hit = memmem(at, static_cast<std::size_t>(end - at), key.data(), key.size());
    if (hit == nullptr)
      return;
    // Counts the entries before the one holding the hit: two zero bytes each.
    const char* const hit_at = static_cast<const char*>(hit);
    const char* start = at;
    int zeros = 0;
    for (const char* next = at;
         (next = static_cast<const char*>(memchr(next, 0, static_cast<std::size_t>(hit_at - next)))) != nullptr;
         ++next) {
      if (++zeros == 2) {
        zeros = 0;
        ++index;
        start = next + 1;
      }
    }
    // With one zero byte passed, the hit is in the long name of the entry at start.
    const EntryNames names = NamesAt(start, end);
    if (EntryMatches(names, words))
      found.push_back(index);
    at = names.end;
    ++index;
  }
}

}  // namespace platform
