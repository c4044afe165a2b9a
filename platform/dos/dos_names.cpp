/*
 * DOS 8.3 names of a directory's host names: the UTF-8 to code page 437 step,
 * the first pass (valid names claim their upper-case form) and the second
 * pass ("~n" aliases with the smallest free number).
 */
#include "platform/dos/dos_names.h"

#include <algorithm>

#include "platform/cp437.h"

namespace platform {

namespace {

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Decodes one UTF-8 character at the start of text; length 0 when the first
// byte does not begin a valid, shortest-form encoding.
struct Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;
};
Decoded DecodeUtf8(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80)
    return {lead, 1};
  std::size_t length = 0;
  char32_t code_point = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;  // no overlong forms
    if (lead == 0xED)
      high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {};
  }
  if (text.size() < length)
    return {};
  if (at(1) < low || at(1) > high)
    return {};
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(at(i)))
      return {};
    code_point = (code_point << 6) | (at(i) & 0x3F);
  }
  return {code_point, length};
}

bool IsAllowedInDosName(unsigned char ch) {
  if (ch >= 0x80)
    return true;
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
    return true;
  }
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(ch)) != std::string_view::npos;
}

char UpperCase(char ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
}

char DosNameChar(char ch) {
  return IsAllowedInDosName(static_cast<unsigned char>(ch)) ? UpperCase(ch) : '_';
}

int DigitCount(std::uint32_t n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

constexpr std::uint32_t kLargestAliasNumber = 9999999;  // "~" and 7 digits fill the name part

}  // namespace

void AppendHostNameAsCp437(std::string_view host_name, std::string& out) {
  while (!host_name.empty()) {
    const Decoded decoded = DecodeUtf8(host_name);
    if (decoded.length == 0) {
      out += '_';
      host_name.remove_prefix(1);
      continue;
    }
    const auto byte = UnicodeToCp437(decoded.code_point);
    out += byte ? static_cast<char>(*byte) : '_';
    host_name.remove_prefix(decoded.length);
  }
}

std::string HostNameToCp437(std::string_view host_name) {
  std::string out;
  AppendHostNameAsCp437(host_name, out);
  return out;
}

bool IsValidDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8)
    return false;
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || extension.size() > 3)
      return false;
    if (!std::all_of(extension.begin(), extension.end(),
                     [](char ch) { return IsAllowedInDosName(static_cast<unsigned char>(ch)); })) {
      return false;
    }
  }
  return std::all_of(base.begin(), base.end(),
                     [](char ch) { return IsAllowedInDosName(static_cast<unsigned char>(ch)); });
}

void DosNameMaker::NameTable::Reset(std::size_t expected) {
  std::size_t size = 16;
  while (size < expected * 2)
    size *= 2;
  keys_.assign(size, DosName());
  values_.assign(size, 0);
}

std::size_t DosNameMaker::NameTable::SlotOf(std::string_view name) const {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (char ch : name)
    hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619u;
  const std::size_t mask = keys_.size() - 1;
  std::size_t slot = hash & mask;
  while (!keys_[slot].Empty() && keys_[slot].View() != name)
    slot = (slot + 1) & mask;
  return slot;
}

std::uint32_t* DosNameMaker::NameTable::Find(std::string_view name) {
  const std::size_t slot = SlotOf(name);
  return keys_[slot].Empty() ? nullptr : &values_[slot];
}

void DosNameMaker::NameTable::Insert(std::string_view name, std::uint32_t value) {
  const std::size_t slot = SlotOf(name);
  keys_[slot] = name;
  values_[slot] = value;
}

void DosNameMaker::Make(const std::vector<std::string_view>& host_names,
                        std::vector<DosName>& out) {
  const std::size_t count = host_names.size();
  out.assign(count, DosName());
  cp437_chars_.clear();
  cp437_ends_.clear();
  for (std::string_view host_name : host_names) {
    AppendHostNameAsCp437(host_name, cp437_chars_);
    cp437_ends_.push_back(static_cast<std::uint32_t>(cp437_chars_.size()));
  }
  const auto cp437_name = [&](std::size_t i) {
    const std::uint32_t begin = i == 0 ? 0 : cp437_ends_[i - 1];
    return std::string_view(cp437_chars_).substr(begin, cp437_ends_[i] - begin);
  };
  claimed_.Reset(count);
  next_number_.Reset(count);
  named_.assign(count, false);

  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = cp437_name(i);
    if (!IsValidDosName(name))
      continue;
    DosName upper;
    for (char ch : name)
      upper.Append(UpperCase(ch));
    if (claimed_.Find(upper.View()) != nullptr)
      continue;
    claimed_.Insert(upper.View(), 1);
    out[i] = upper;
    named_[i] = true;
  }

  for (std::size_t i = 0; i < count; ++i) {
    if (named_[i])
      continue;
    std::string_view name = cp437_name(i);
    while (!name.empty() && name.front() == '.')
      name.remove_prefix(1);
    const std::size_t dot = name.rfind('.');
    const std::string_view basis_text = name.substr(0, dot);
    const std::string_view extension_text =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);

    // Only the first 6 characters of the basis and 3 of the extension can
    // appear in an alias, so the rest need not be looked at.
    BoundedString<6> basis;
    for (char ch : basis_text) {
      if (basis.Length() == basis.kCapacity)
        break;
      if (ch == ' ' || ch == '.')
        continue;
      basis.Append(DosNameChar(ch));
    }
    if (basis.Empty())
      basis = "_";
    BoundedString<3> extension;
    for (char ch : extension_text.substr(0, 3))
      extension.Append(DosNameChar(ch));

    // Aliases of the same basis and extension are numbered in turn, and
    // claims are never withdrawn, so the search resumes where it stopped.
    DosName key = basis.View();
    key.Append('.');
    key.Append(extension.View());
    std::uint32_t* next = next_number_.Find(key.View());
    std::uint32_t n = next != nullptr ? *next : 1;
    for (; n <= kLargestAliasNumber; ++n) {
      const std::size_t keep = static_cast<std::size_t>(7 - DigitCount(n));
      DosName alias = basis.View().substr(0, keep);
      alias.Append('~');
      alias.Append(std::to_string(n));
      if (!extension.Empty()) {
        alias.Append('.');
        alias.Append(extension.View());
      }
      if (claimed_.Find(alias.View()) != nullptr)
        continue;
      claimed_.Insert(alias.View(), 1);
      out[i] = alias;
      break;
    }
    if (next != nullptr) {
      *next = n + 1;
    } else {
      next_number_.Insert(key.View(), n + 1);
    }
  }
}

std::vector<DosName> MakeDosNames(const std::vector<std::string>& host_names) {
  const std::vector<std::string_view> views(host_names.begin(), host_names.end());
  std::vector<DosName> out;
  DosNameMaker().Make(views, out);
  return out;
}

}  // namespace platform
