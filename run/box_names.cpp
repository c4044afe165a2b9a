/*
 * Fitting a name: blanks are collapsed; a name of more than 21 characters
 * keeps its disk number at the end and as much of the rest as fits before
 * it, its bracketed groups dropped first from the end. The disk number is
 * the last "disk", "disc", "side", "part", "vol" or "volume" word with its
 * number or letter (and "of N", written "/N"), without the brackets around
 * it; failing that, the name's trailing number.
 */
#include "run/box_names.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "platform/dos/dos_names.h"

namespace run {

namespace {

constexpr std::size_t kNameChars = FloppyNameText::kCapacity;
constexpr std::array<std::string_view, 6> kDiskWords = {"volume", "disk", "disc",
                                                        "side",   "part", "vol"};

bool IsLetter(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

char Lower(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool StartsWithWord(std::string_view text, std::size_t at, std::string_view word) {
  if (at + word.size() > text.size())
    return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[at + i]) != word[i])
      return false;
  }
  return true;
}

// Blanks collapsed to one space, none at either end.
std::string Collapsed(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    if (ch == ' ') {
      if (!out.empty() && out.back() != ' ')
        out += ' ';
    } else {
      out += ch;
    }
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

std::string WithoutTrailing(std::string text, std::string_view unwanted) {
  while (!text.empty() && unwanted.find(text.back()) != std::string_view::npos)
    text.pop_back();
  return text;
}

struct DiskNumber {
  std::size_t begin = 0;
  std::size_t end = 0;  // with its brackets, when it stands in brackets
  std::string text;     // "Disk 1/3" for "Disk 1 of 3"
};

// The end of the disk number's token at at: digits, or one letter alone; at when none.
std::size_t TokenEnd(std::string_view name, std::size_t at) {
  std::size_t end = at;
  while (end < name.size() && IsDigit(name[end]))
    ++end;
  if (end == at && at < name.size() && IsLetter(name[at]) &&
      (at + 1 == name.size() || !IsLetter(name[at + 1])))
    end = at + 1;
  return end;
}

// " of N" after at, when it is there: its end (at when not) and N.
std::size_t OfEnd(std::string_view name, std::size_t at, std::string_view& count) {
  std::size_t p = at;
  while (p < name.size() && name[p] == ' ')
    ++p;
  if (!StartsWithWord(name, p, "of") || (p + 2 < name.size() && IsLetter(name[p + 2])))
    return at;
  p += 2;
  while (p < name.size() && name[p] == ' ')
    ++p;
  const std::size_t digits = p;
  while (p < name.size() && IsDigit(name[p]))
    ++p;
  if (p == digits)
    return at;
  count = name.substr(digits, p - digits);
  return p;
}

std::optional<DiskNumber> FindDiskNumber(std::string_view name) {
  std::optional<DiskNumber> found;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i > 0 && IsLetter(name[i - 1]))
      continue;
    for (const std::string_view word : kDiskWords) {
      if (!StartsWithWord(name, i, word))
        continue;
      std::size_t token = i + word.size();
      while (token < name.size() &&
             std::string_view(" ._-#").find(name[token]) != std::string_view::npos)
        ++token;
      const std::size_t token_end = TokenEnd(name, token);
      if (token_end == token)
        continue;
      std::string_view count;
      const std::size_t end = OfEnd(name, token_end, count);
      std::string text(name.substr(i, token_end - i));
      if (!count.empty()) {
        text += '/';
        text += count;
      }
      found = DiskNumber{i, end, text};
      break;
    }
  }
  if (!found && !name.empty() && IsDigit(name.back())) {
    std::size_t begin = name.size();
    while (begin > 0 && IsDigit(name[begin - 1]))
      --begin;
    found = DiskNumber{begin, name.size(), std::string(name.substr(begin))};
  }
  if (found && found->begin > 0 && found->end < name.size() &&
      (name[found->begin - 1] == '(' || name[found->begin - 1] == '[') &&
      (name[found->end] == ')' || name[found->end] == ']')) {
    --found->begin;
    ++found->end;
  }
  return found;
}

// text without its last bracketed group ("(1991)", "[a]"); text itself when it has none.
std::string WithoutLastGroup(const std::string& text) {
  const std::size_t close = text.find_last_of(")]");
  if (close == std::string::npos)
    return text;
  const char open = text[close] == ')' ? '(' : '[';
  const std::size_t start = text.rfind(open, close);
  if (start == std::string::npos)
    return text;
  return Collapsed(text.substr(0, start) + " " + text.substr(close + 1));
}

// name fitted to the field with suffix ("" or "~2" ...) before its disk
// number: bracketed groups dropped from the end of the rest, then the rest cut.
std::string Fit(const std::string& name, std::string_view suffix) {
  if (name.size() + suffix.size() <= kNameChars)
    return name + std::string(suffix);
  if (const std::optional<DiskNumber> number = FindDiskNumber(name)) {
    const std::string& text = number->text;
    std::string rest = Collapsed(name.substr(0, number->begin) + " " + name.substr(number->end));
    const std::size_t tail = text.size() + 1 + suffix.size();
    if (tail < kNameChars) {
      const std::size_t room = kNameChars - tail;
      for (std::string shorter = WithoutLastGroup(rest); rest.size() > room && shorter != rest;
           shorter = WithoutLastGroup(rest))
        rest = shorter;
      const std::string head = WithoutTrailing(rest.substr(0, room), " -_.,;([");
      return Collapsed(head + std::string(suffix) + " " + text);
    }
  }
  return WithoutTrailing(name.substr(0, kNameChars - suffix.size()), " ") + std::string(suffix);
}

}  // namespace

std::string ImageBaseName(std::string_view path, bool& had_controls) {
  const std::size_t slash = path.rfind('/');
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A compressed image (disk.img.gz) is known by the image's name.
  for (const std::string_view compressed : {".gz", ".xz", ".bz2"}) {
    if (file.size() > compressed.size() && file.ends_with(compressed) &&
        file.substr(0, file.size() - compressed.size()).rfind('.') != std::string_view::npos) {
      file.remove_suffix(compressed.size());
      break;
    }
  }
  const std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos && dot > 0)
    file = file.substr(0, dot);
  std::string name = platform::HostNameToCp437(file);
  had_controls = false;
  for (char& ch : name) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      ch = '_';
      had_controls = true;
    }
  }
  return name;
}

std::vector<FloppyNameText> FitFloppyNames(const std::vector<std::string>& names) {
  std::vector<std::string> wanted;
  for (const std::string& name : names)
    wanted.push_back(Fit(Collapsed(name), ""));
  std::multiset<std::string> still_wanted(wanted.begin(), wanted.end());
  std::set<std::string> given;
  std::vector<FloppyNameText> fitted;
  for (std::size_t i = 0; i < names.size(); ++i) {
    still_wanted.erase(still_wanted.find(wanted[i]));
    std::string name = wanted[i];
    // A name another disk wants as it stands is left to it.
    for (int n = 2; given.count(name) != 0 || (n > 2 && still_wanted.count(name) != 0); ++n)
      name = Fit(Collapsed(names[i]), '~' + std::to_string(n));
    given.insert(name);
    fitted.emplace_back(name);
  }
  return fitted;
}

}  // namespace run
