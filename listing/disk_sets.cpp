/*
 * Finding sets in names: the marker is "disk" or "disc" in any case, blanks
 * or none, a number, blanks or none, "of", blanks or none, a number. The
 * last marker of a name counts; brackets that hold only it go with it.
 */
#include "listing/disk_sets.h"

#include <algorithm>
#include <map>
#include <utility>

namespace listing {

namespace {

constexpr std::uint32_t kLargestNumber = 9999;

char Lower(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

bool WordAt(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size())
    return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[at + i]) != word[i])
      return false;
  }
  return true;
}

void SkipBlanks(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == ' ')
    ++at;
}

// The number at at (moved past it), or 0 when there is none or it is too large.
std::uint32_t NumberAt(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  std::uint32_t value = 0;
  while (at < text.size() && IsDigit(text[at])) {
    if (value <= kLargestNumber)
      value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
    ++at;
  }
  return at == start || value > kLargestNumber ? 0 : value;
}

// The marker starting at start: its end and numbers, when there is one.
std::optional<SetPlace> MarkerAt(std::string_view name, std::size_t start, std::size_t& end) {
  if (!WordAt(name, start, "disk") && !WordAt(name, start, "disc"))
    return std::nullopt;
  std::size_t at = start + 4;
  SkipBlanks(name, at);
  SetPlace place;
  place.number = NumberAt(name, at);
  SkipBlanks(name, at);
  if (place.number == 0 || !WordAt(name, at, "of"))
    return std::nullopt;
  at += 2;
  SkipBlanks(name, at);
  place.of = NumberAt(name, at);
  if (place.of == 0)
    return std::nullopt;
  end = at;
  return place;
}

// text with blanks between words single and none at its ends, nor a
// separator left at its end ("Title -" is "Title").
std::string Tidy(std::string_view text) {
  std::string tidy;
  for (const char ch : text) {
    if (ch == ' ' && (tidy.empty() || tidy.back() == ' '))
      continue;
    tidy += ch;
  }
  while (!tidy.empty() &&
         (tidy.back() == ' ' || tidy.back() == '-' || tidy.back() == '_' || tidy.back() == ','))
    tidy.pop_back();
  return tidy;
}

}  // namespace

std::optional<SetPlace> FindSetPlace(std::string_view name) {
  for (std::size_t start = name.size(); start-- > 0;) {
    std::size_t end = 0;
    std::optional<SetPlace> place = MarkerAt(name, start, end);
    if (!place)
      continue;
    std::size_t cut_start = start;
    std::size_t cut_end = end;
    if (cut_start > 0 && cut_end < name.size() &&
        ((name[cut_start - 1] == '(' && name[cut_end] == ')') ||
         (name[cut_start - 1] == '[' && name[cut_end] == ']'))) {
      --cut_start;
      ++cut_end;
    }
    std::string rest(name.substr(0, cut_start));
    // The words after the marker stay, one blank from those before it.
    if (cut_end < name.size()) {
      if (!rest.empty() && rest.back() != ' ' && name[cut_end] != ' ' && name[cut_end] != '(' &&
          name[cut_end] != '[')
        rest += ' ';
      rest += name.substr(cut_end);
    }
    place->title = Tidy(rest);
    return place;
  }
  return std::nullopt;
}

std::vector<DiskSet> FindDiskSets(const std::vector<NamedDisk>& disks) {
  std::vector<DiskSet> sets;
  std::map<std::pair<std::string, std::uint32_t>, std::size_t> set_of;
  for (const NamedDisk& disk : disks) {
    std::optional<SetPlace> place = FindSetPlace(disk.name);
    if (!place || place->of < 2)
      continue;
    const auto [found, added] = set_of.try_emplace({place->title, place->of}, sets.size());
    if (added)
      sets.push_back({place->title, place->of, {}, {}});
    sets[found->second].present.push_back({place->number, disk.disk});
  }
  for (DiskSet& set : sets) {
    std::stable_sort(set.present.begin(), set.present.end(),
                     [](const auto& a, const auto& b) { return a.number < b.number; });
    std::size_t next = 0;
    for (std::uint32_t number = 1; number <= set.of; ++number) {
      while (next < set.present.size() && set.present[next].number < number)
        ++next;
      if (next == set.present.size() || set.present[next].number != number)
        set.missing.push_back(number);
    }
  }
  return sets;
}

}  // namespace listing
