/*
 * DOS 8.3 names of a directory's host names: the UTF-8 to code page 437 step,
 * the first pass (valid names claim their upper-case form) and the second
 * pass ("~n" aliases with the smallest free number).
 */
#include "platform/dos/dos_names.h"

#include <algorithm>
#include <array>
#include <cstring>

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

// What a byte is in a DOS name: allowed, and a small letter or a capital.
enum NameByte : std::uint8_t { kAllowed = 1, kSmall = 2, kCapital = 4, kHigh = 8 };

constexpr std::array<std::uint8_t, 256> kNameBytes = [] {
  std::array<std::uint8_t, 256> table{};
  for (int ch = 0x80; ch < 0x100; ++ch)
    table[static_cast<std::size_t>(ch)] = kAllowed | kHigh;
  for (int ch = '0'; ch <= '9'; ++ch)
    table[static_cast<std::size_t>(ch)] = kAllowed;
  for (int ch = 'a'; ch <= 'z'; ++ch)
    table[static_cast<std::size_t>(ch)] = kAllowed | kSmall;
  for (int ch = 'A'; ch <= 'Z'; ++ch)
    table[static_cast<std::size_t>(ch)] = kAllowed | kCapital;
  for (char ch : std::string_view("!#$%&'()-@^_`{}~"))
    table[static_cast<unsigned char>(ch)] = kAllowed;
  return table;
}();

bool IsAllowedInDosName(unsigned char ch) {
  return (kNameBytes[ch] & kAllowed) != 0;
}

// The name bytes of name's characters or'ed together when name is a valid
// 8.3 name (a name part of 1 to 8 and an optional "." with 1 to 3 more);
// 0 when it is not.
std::uint8_t DosNameBytes(std::string_view name) {
  const std::size_t size = name.size();
  if (size == 0 || size > 12)
    return 0;
  std::uint8_t seen = kAllowed;
  std::uint8_t all = kAllowed;
  std::size_t i = 0;
  for (; i < size && name[i] != '.'; ++i) {
    const std::uint8_t byte = kNameBytes[static_cast<unsigned char>(name[i])];
    seen |= byte;
    all &= byte;
  }
  if (i == 0 || i > 8)
    return 0;
  if (i < size) {
    const std::size_t extension = size - i - 1;
    if (extension == 0 || extension > 3)
      return 0;
    for (++i; i < size; ++i) {
      const std::uint8_t byte = kNameBytes[static_cast<unsigned char>(name[i])];
      seen |= byte;
      all &= byte;
    }
  }
  return (all & kAllowed) != 0 ? seen : 0;
}

char DosNameChar(char ch) {
  return IsAllowedInDosName(static_cast<unsigned char>(ch)) ? UpperCase(ch) : '_';
}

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
  return DosNameBytes(name) != 0;
}

namespace {

std::uint32_t HashName(std::string_view name) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (char ch : name)
    hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619u;
  return hash;
}

bool IsAscii(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
    if ((LoadWord<std::uint64_t>(text.data() + i) & kHighBits) != 0)
      return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80)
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

// The parts of an alias a name gives: the basis cut to 6 characters and the
// extension cut to 3, both in DOS name characters.
struct AliasParts {
  char basis[6];
  char extension[3];
  std::uint8_t basis_length = 0;
  std::uint8_t extension_length = 0;
  std::string_view Basis() const { return std::string_view(basis, basis_length); }
  std::string_view Extension() const { return std::string_view(extension, extension_length); }
};

// The alias parts of name (code page 437 bytes): leading dots dropped; the
// extension is what follows the last remaining ".", the basis what comes
// before it; spaces and dots removed from the basis; characters not allowed
// in 8.3 names become "_"; letters go to upper case; an empty basis becomes
// "_".
AliasParts AliasPartsOf(std::string_view name) {
  while (!name.empty() && name.front() == '.')
    name.remove_prefix(1);
  const std::size_t dot = name.rfind('.');
  const std::string_view basis_text = name.substr(0, dot);
  const std::string_view extension_text =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);

  // Only the first 6 characters of the basis and 3 of the extension can
  // appear in an alias, so the rest need not be looked at.
  AliasParts parts;
  for (char ch : basis_text) {
    if (parts.basis_length == sizeof parts.basis)
      break;
    if (ch == ' ' || ch == '.')
      continue;
    parts.basis[parts.basis_length++] = DosNameChar(ch);
  }
  if (parts.basis_length == 0)
    parts.basis[parts.basis_length++] = '_';
  for (char ch : extension_text.substr(0, sizeof parts.extension))
    parts.extension[parts.extension_length++] = DosNameChar(ch);
  return parts;
}

// The alias numbered n of parts: the basis cut to 6 characters, one fewer
// for each digit of n past the first, "~n", and "." with the extension.
DosName AliasText(const AliasParts& parts, std::uint32_t n) {
  char digits[8];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  char alias[DosName::kCapacity];
  const std::size_t keep = std::min<std::size_t>(parts.basis_length, 7 - count);
  std::memcpy(alias, parts.basis, keep);
  std::size_t length = keep;
  alias[length++] = '~';
  while (count > 0)
    alias[length++] = digits[--count];
  if (parts.extension_length != 0) {
    alias[length++] = '.';
    std::memcpy(alias + length, parts.extension, parts.extension_length);
    length += parts.extension_length;
  }
  return DosName(std::string_view(alias, length));
}

// The capitals of a valid 8.3 name.
DosName CapitalsOfName(std::string_view name) {
  DosName upper;
  for (char ch : name)
    upper.Append(UpperCase(ch));
  return upper;
}

}  // namespace

DosName AliasOf(std::string_view host_name, std::uint32_t n) {
  std::string scratch;
  return AliasText(AliasPartsOf(Cp437Form(host_name, scratch)), n);
}

DosName DosNameFromCode(std::string_view host_name, DosNameCode code) {
  if (code == kOwnFormCode) {
    std::string scratch;
    return CapitalsOfName(Cp437Form(host_name, scratch).substr(0, DosName::kCapacity));
  }
  if (code <= kLargestAliasNumber)
    return AliasOf(host_name, code);
  return DosName();
}

void DosNameMaker::ClaimedNames::Reset(std::size_t expected, const HostNameAt& host_name_at,
                                       const std::vector<DosNameCode>& codes) {
  host_name_at_ = &host_name_at;
  codes_ = &codes;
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
    if (held >> 32 != hash)
      continue;
    const std::size_t other = (held & 0xFFFFFFFFu) - 1;
    if (DosNameFromCode((*host_name_at_)(other), (*codes_)[other]).View() == name)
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

bool DosNameMaker::AllClaimOwnForm(std::size_t count, const HostNameAt& host_name_at) {
  // Capitals are the same for two names only if one has a small letter
  // where the other has its capital; code page 437 forms of names that are
  // not ASCII may be the same.
  std::uint8_t seen = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t bytes = DosNameBytes(host_name_at(i));
    if (bytes == 0 || (bytes & kHigh) != 0)
      return false;
    seen |= bytes;
    if ((seen & (kSmall | kCapital)) == (kSmall | kCapital))
      return false;
  }
  return true;
}

void DosNameMaker::Make(std::size_t count, const HostNameAt& host_name_at,
                        std::vector<DosNameCode>& codes) {
  if (AllClaimOwnForm(count, host_name_at)) {
    codes.assign(count, kOwnFormCode);
    return;
  }
  codes.assign(count, kNoDosNameCode);
  claimed_.Reset(count, host_name_at, codes);
  next_number_.Reset();

  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = Cp437Form(host_name_at(i), scratch_);
    if (!IsValidDosName(name))
      continue;
    if (!claimed_.Claim(CapitalsOfName(name).View(), static_cast<std::uint32_t>(i)))
      continue;
    codes[i] = kOwnFormCode;
  }

  // The names still without one get aliases.
  for (std::size_t i = 0; i < count; ++i) {
    if (codes[i] != kNoDosNameCode)
      continue;
    const AliasParts parts = AliasPartsOf(Cp437Form(host_name_at(i), scratch_));

    // Aliases of the same basis and extension are numbered in turn, and
    // claims are never withdrawn, so the search resumes where it stopped.
    DosName key = parts.Basis();
    key.Append('.');
    key.Append(parts.Extension());
    std::uint32_t& next = next_number_.At(key.View());
    std::uint32_t n = next;
    for (; n <= kLargestAliasNumber; ++n) {
      if (!claimed_.Claim(AliasText(parts, n).View(), static_cast<std::uint32_t>(i)))
        continue;
      codes[i] = n;
      break;
    }
    next = n + 1;
  }
}

void DosNameMaker::Release() {
  *this = DosNameMaker();
}

std::vector<DosName> MakeDosNames(const std::vector<std::string>& host_names) {
  std::vector<DosNameCode> codes;
  DosNameMaker().Make(
      host_names.size(), [&](std::size_t i) { return std::string_view(host_names[i]); }, codes);
  std::vector<DosName> out;
  out.reserve(codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i)
    out.push_back(DosNameFromCode(host_names[i], codes[i]));
  return out;
}

}  // namespace platform
