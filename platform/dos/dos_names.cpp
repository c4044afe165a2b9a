/*
 * DOS 8.3 names of a directory's host names: the UTF-8 to code page 437 step,
 * the first pass (valid names claim their upper-case form) and the second
 * pass ("~n" aliases with the smallest free number).
 */
#include "platform/dos/dos_names.h"

#include <algorithm>

#include "platform/text/cp437.h"
#include "platform/text/utf8_text.h"

namespace platform {

namespace {

// Decodes one UTF-8 character at the start of text; length 0 when the first
// byte does not begin a valid, shortest-form encoding.
struct Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;
};
Decoded DecodeUtf8(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80)
    return {lead, 1};
  const std::size_t length = Utf8CharLength(text);
  if (length == 0)
    return {};
  // The lead byte's own bits, by the length of its sequence.
  static constexpr unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t code_point = lead & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i)
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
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
    // ASCII is the same in code page 437, a run of it at a time.
    std::size_t ascii = 0;
    while (ascii < host_name.size() && static_cast<unsigned char>(host_name[ascii]) < 0x80)
      ++ascii;
    if (ascii > 0) {
      out.append(host_name.substr(0, ascii));
      host_name.remove_prefix(ascii);
      continue;
    }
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

namespace {

std::uint32_t HashName(std::string_view name) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (char ch : name)
    hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619u;
  return hash;
}

bool IsAscii(std::string_view text) {
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80)
      return false;
  }
  return true;
}

// The code page 437 form of host_name: the name itself when it is ASCII,
// else made in scratch.
std::string_view Cp437Form(std::string_view host_name, std::string& scratch) {
  if (IsAscii(host_name))
    return host_name;
  scratch.clear();
  AppendHostNameAsCp437(host_name, scratch);
  return scratch;
}

}  // namespace

void DosNameMaker::ClaimedNames::Reset(std::size_t expected, const std::vector<DosName>& names) {
  names_ = &names;
  std::size_t size = 16;
  while (size < expected * 2)
    size *= 2;
  slots_.assign(size, 0);
}

bool DosNameMaker::ClaimedNames::Claim(std::string_view name, std::uint32_t index) {
  const std::uint64_t hash = HashName(name);
  const std::size_t mask = slots_.size() - 1;
  // The hash beside each index spares a look at the names of other slots.
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = slots_[slot];
    if (held == 0) {
      slots_[slot] = hash << 32 | (std::uint64_t{index} + 1);
      return true;
    }
    if (held >> 32 == hash && (*names_)[(held & 0xFFFFFFFFu) - 1].View() == name)
      return false;
  }
}

void DosNameMaker::NextNumbers::Reset() {
  if (slots_.size() > 64) {
    std::vector<Slot>(64).swap(slots_);
  } else {
    slots_.assign(64, Slot());
  }
  used_ = 0;
}

std::size_t DosNameMaker::NextNumbers::SlotOf(std::string_view key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = HashName(key) & mask;
  while (slots_[slot].next != 0 && slots_[slot].key.View() != key)
    slot = (slot + 1) & mask;
  return slot;
}

void DosNameMaker::NextNumbers::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.next != 0)
      slots_[SlotOf(slot.key.View())] = slot;
  }
}

std::uint32_t& DosNameMaker::NextNumbers::At(std::string_view key) {
  std::size_t slot = SlotOf(key);
  if (slots_[slot].next == 0) {
    if ((used_ + 1) * 2 > slots_.size()) {
      Grow();
      slot = SlotOf(key);
    }
    slots_[slot].key = key;
    slots_[slot].next = 1;
    ++used_;
  }
  return slots_[slot].next;
}

void DosNameMaker::Make(const std::vector<std::string_view>& host_names,
                        std::vector<DosName>& out) {
  Make(
      host_names.size(), [&](std::size_t i) { return host_names[i]; }, out);
}

void DosNameMaker::Make(std::size_t count, const HostNameAt& host_name_at,
                        std::vector<DosName>& out) {
  out.assign(count, DosName());
  claimed_.Reset(count, out);
  next_number_.Reset();

  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = Cp437Form(host_name_at(i), scratch_);
    if (!IsValidDosName(name))
      continue;
    DosName upper;
    for (char ch : name)
      upper.Append(UpperCase(ch));
    if (!claimed_.Claim(upper.View(), static_cast<std::uint32_t>(i)))
      continue;
    out[i] = upper;
  }

  // The names still empty get aliases.
  for (std::size_t i = 0; i < count; ++i) {
    if (!out[i].Empty())
      continue;
    std::string_view name = Cp437Form(host_name_at(i), scratch_);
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
    std::uint32_t& next = next_number_.At(key.View());
    std::uint32_t n = next;
    for (; n <= kLargestAliasNumber; ++n) {
      const std::size_t keep = static_cast<std::size_t>(7 - DigitCount(n));
      DosName alias = basis.View().substr(0, keep);
      alias.Append('~');
      alias.Append(std::to_string(n));
      if (!extension.Empty()) {
        alias.Append('.');
        alias.Append(extension.View());
      }
      if (!claimed_.Claim(alias.View(), static_cast<std::uint32_t>(i)))
        continue;
      out[i] = alias;
      break;
    }
    next = n + 1;
  }
}

void DosNameMaker::Release() {
  *this = DosNameMaker();
}

std::vector<DosName> MakeDosNames(const std::vector<std::string>& host_names) {
  const std::vector<std::string_view> views(host_names.begin(), host_names.end());
  std::vector<DosName> out;
  DosNameMaker().Make(views, out);
  return out;
}

}  // namespace platform
