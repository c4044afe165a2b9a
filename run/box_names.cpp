/*
 * Fitting a name: blanks are collapsed; a name of more than 21 characters
 * is taken apart into its disk number (the last "disk", "disc", "side",
 * "part", "vol" or "volume" word with its number or letter and any "of N",
 * without the brackets around it; failing that, the name's trailing
 * number), its words (the first of them and a version such as "v1.2" are
 * kept to the last) and its bracketed groups (a year such as "(1991)",
 * other groups such as the maker's, flags in square brackets). It is put
 * together again with the disk number at the end, giving up, one at a time
 * until it fits: the other groups from the end, then the years, then the
 * flags; then "Disk 1/4" becomes "1/4"; then the words from the end. Only
 * when the first word and the version with the disk number do not fit is a
 * word cut.
 */
#include "run/box_names.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "platform/dos/dos_names.h"
#include "platform/text/image_names.h"

namespace run {

namespace {

constexpr std::size_t kNameChars = FloppyNameText::kCapacity;
constexpr std::array<std::string_view, 6> kDiskWords = {"volume", "disk", "disc",
                                                        "side",   "part", "vol"};
// Words a shortened name does not end on.
constexpr std::array<std::string_view, 6> kJoiningWords = {"of", "the", "and", "&", "a", "an"};
// Stands for the disk number in the rest of a name while it is taken apart.
constexpr char kDiskMark = '\x01';
// What a shortened name does not end with.
constexpr std::string_view kDanglingChars = " -_.,;:([+";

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

bool SameWordNoCase(std::string_view text, std::string_view word) {
  return text.size() == word.size() && StartsWithWord(text, 0, word);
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

// "v1.2", "V2", "5.1", "3.11a": a version, not a title's word.
bool IsVersion(std::string_view word) {
  if (word.size() >= 2 && (word[0] == 'v' || word[0] == 'V') && IsDigit(word[1]))
    return true;
  if (word.empty() || !IsDigit(word[0]))
    return false;
  bool dotted = false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '.') {
      if (i + 1 == word.size() || !IsDigit(word[i + 1]))
        return false;
      dotted = true;
    } else if (!IsDigit(word[i]) && !IsLetter(word[i])) {
      return false;
    }
  }
  return dotted;
}

// "1991", "19xx", "1991-03-07": the inside of a year's group.
bool IsYear(std::string_view text) {
  if (text.size() < 4 || text.size() > 10 || !IsDigit(text[0]) || !IsDigit(text[1]))
    return false;
  return std::all_of(text.begin(), text.end(),
                     [](char ch) { return IsDigit(ch) || ch == 'x' || ch == 'X' || ch == '-'; });
}

struct DiskNumber {
  std::size_t begin = 0;
  std::size_t end = 0;     // with its brackets, when it stands in brackets
  std::string text;        // "Disk 1/3" for "Disk 1 of 3"
  std::string short_text;  // "1/3"; the text itself when it has no "of N"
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

// The name's trailing number, when it stands apart from the rest and is
// no version's ("Title v1.2" has none).
std::optional<DiskNumber> TrailingNumber(std::string_view name) {
  std::size_t begin = name.size();
  while (begin > 0 && IsDigit(name[begin - 1]))
    --begin;
  if (begin == name.size() || begin == 0 || name[begin - 1] == '.' || name[begin - 1] == ',')
    return std::nullopt;
  const std::size_t word = name.rfind(' ', begin - 1);
  if (IsVersion(name.substr(word == std::string_view::npos ? 0 : word + 1)))
    return std::nullopt;
  const std::string digits(name.substr(begin));
  return DiskNumber{begin, name.size(), digits, digits};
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
      std::string short_text = text;
      if (!count.empty()) {
        text += '/';
        text += count;
        short_text = std::string(name.substr(token, token_end - token)) + "/" + std::string(count);
      }
      found = DiskNumber{i, end, text, short_text};
      break;
    }
  }
  if (!found)
    found = TrailingNumber(name);
  if (found && found->begin > 0 && found->end < name.size() &&
      ((name[found->begin - 1] == '(' && name[found->end] == ')') ||
       (name[found->begin - 1] == '[' && name[found->end] == ']'))) {
    --found->begin;
    ++found->end;
  }
  return found;
}

enum class PieceKind { FirstWord, Word, Version, Year, Group, Flags, DiskNumber };

struct Piece {
  std::string text;
  PieceKind kind = PieceKind::Word;
  bool space_before = false;
  bool kept = true;
};

// The closing bracket of the group opened at at, when it is closed.
std::size_t GroupEnd(std::string_view text, std::size_t at) {
  return text.find(text[at] == '(' ? ')' : ']', at + 1);
}

bool OpensGroup(std::string_view text, std::size_t at) {
  return (text[at] == '(' || text[at] == '[') && GroupEnd(text, at) != std::string_view::npos;
}

// rest (collapsed, the disk number as kDiskMark) as words and groups.
std::vector<Piece> Pieces(std::string_view rest) {
  std::vector<Piece> pieces;
  bool space = false;
  bool first_word = true;
  for (std::size_t i = 0; i < rest.size();) {
    if (rest[i] == ' ') {
      space = true;
      ++i;
      continue;
    }
    Piece piece;
    piece.space_before = space;
    space = false;
    if (OpensGroup(rest, i)) {
      const std::size_t close = GroupEnd(rest, i);
      piece.text = std::string(rest.substr(i, close + 1 - i));
      piece.kind = rest[i] == '['                              ? PieceKind::Flags
                   : IsYear(rest.substr(i + 1, close - i - 1)) ? PieceKind::Year
                                                               : PieceKind::Group;
      i = close + 1;
    } else {
      std::size_t end = i + 1;
      while (end < rest.size() && rest[end] != ' ' && !OpensGroup(rest, end))
        ++end;
      piece.text = std::string(rest.substr(i, end - i));
      i = end;
      if (piece.text.size() == 1 && piece.text[0] == kDiskMark) {
        piece.kind = PieceKind::DiskNumber;
      } else if (IsVersion(piece.text)) {
        piece.kind = PieceKind::Version;
      } else if (first_word) {
        piece.kind = PieceKind::FirstWord;
        first_word = false;
      }
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// The pieces kept, the suffix ("~2") and the disk number's text, in that order.
std::string Joined(const std::vector<Piece>& pieces, std::string_view suffix,
                   std::string_view disk_text) {
  std::string head;
  std::size_t last = pieces.size();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].kept || pieces[i].kind == PieceKind::DiskNumber)
      continue;
    if (!head.empty() && (last + 1 != i || pieces[i].space_before))
      head += ' ';
    head += pieces[i].text;
    last = i;
  }
  std::string name = WithoutTrailing(std::move(head), kDanglingChars) + std::string(suffix);
  if (!disk_text.empty()) {
    if (!name.empty())
      name += ' ';
    name += disk_text;
  }
  return name;
}

// The pieces of kind, last first.
std::vector<std::size_t> LastFirst(const std::vector<Piece>& pieces, PieceKind kind) {
  std::vector<std::size_t> found;
  for (std::size_t i = pieces.size(); i-- > 0;) {
    if (pieces[i].kind == kind)
      found.push_back(i);
  }
  return found;
}

// Whether the last word kept joins words ("of", "the") and so cannot end a name.
bool EndsOnJoiningWord(const std::vector<Piece>& pieces) {
  for (std::size_t i = pieces.size(); i-- > 0;) {
    if (!pieces[i].kept || pieces[i].kind == PieceKind::DiskNumber)
      continue;
    if (pieces[i].kind != PieceKind::Word)
      return false;
    return std::any_of(kJoiningWords.begin(), kJoiningWords.end(),
                       [&](std::string_view word) { return SameWordNoCase(pieces[i].text, word); });
  }
  return false;
}

// name fitted to the field with suffix ("" or "~2" ...) before its disk number.
std::string Fit(const std::string& name, std::string_view suffix) {
  if (name.size() + suffix.size() <= kNameChars)
    return name + std::string(suffix);
  const std::optional<DiskNumber> number = FindDiskNumber(name);
  std::string rest = name;
  if (number) {
    rest = name.substr(0, number->begin) + " " + kDiskMark + " " + name.substr(number->end);
  }
  std::vector<Piece> pieces = Pieces(Collapsed(rest));
  const std::string disk_text = number ? number->text : std::string();
  const std::string short_text = number ? number->short_text : std::string();
  const auto fits = [](const std::string& text) { return text.size() <= kNameChars; };

  if (std::string whole = Joined(pieces, suffix, disk_text); fits(whole))
    return whole;
  for (const PieceKind kind : {PieceKind::Group, PieceKind::Year, PieceKind::Flags}) {
    for (const std::size_t i : LastFirst(pieces, kind)) {
      pieces[i].kept = false;
      if (std::string shorter = Joined(pieces, suffix, disk_text); fits(shorter))
        return shorter;
    }
  }
  if (std::string shorter = Joined(pieces, suffix, short_text); fits(shorter))
    return shorter;
  for (const std::size_t i : LastFirst(pieces, PieceKind::Word)) {
    pieces[i].kept = false;
    if (EndsOnJoiningWord(pieces))
      continue;
    if (std::string shorter = Joined(pieces, suffix, short_text); fits(shorter))
      return shorter;
  }
  // Only the first word, the version and the disk number are left: the first word is cut.
  const std::string least = Joined(pieces, suffix, short_text);
  if (fits(least))
    return least;
  for (Piece& piece : pieces) {
    if (piece.kind == PieceKind::FirstWord && piece.text.size() > least.size() - kNameChars) {
      piece.text.resize(piece.text.size() - (least.size() - kNameChars));
      return Joined(pieces, suffix, short_text);
    }
  }
  return WithoutTrailing(name.substr(0, kNameChars - suffix.size()), " ") + std::string(suffix);
}

}  // namespace

std::string ImageBaseName(std::string_view path, bool& had_controls) {
  const std::size_t slash = path.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string name = platform::HostNameToCp437(platform::ImageFileStem(file));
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
