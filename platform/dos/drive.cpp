/*
 * The names of a directory as every drive kind hands them to the DOS side.
 */
#include "platform/dos/drive.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/text/bounded_string.h"

namespace platform {

namespace {

// Whether dos_name is simply own_name in capitals (ASCII only).
bool IsOwnNameInCapitals(std::string_view own_name, std::string_view dos_name) {
  return own_name.size() == dos_name.size() && own_name.size() <= DosName::kCapacity &&
         std::all_of(own_name.begin(), own_name.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }) &&
         SameInCapitals(own_name, dos_name);
}

}  // namespace

void HostEntryDetails(std::string_view dos_name, const std::string_view* host_name,
                      EntryDetails& details) {
  details.first_cluster.reset();
  details.long_name.clear();
  if (host_name != nullptr && *host_name != dos_name)
    details.long_name.append(*host_name);
}

void DirectoryNames::Clear() {
  chars_.clear();
  starts_.clear();
  by_dos_name_.clear();
  indexed_ = false;
  partial_ = false;
}

void DirectoryNames::Assign(std::string_view chars, const void* starts, std::size_t count) {
  chars_.assign(chars);
  starts_.resize(count);
  std::memcpy(starts_.data(), starts, count * sizeof(std::uint32_t));
  by_dos_name_.clear();
  indexed_ = false;
  partial_ = false;
}

void DirectoryNames::DropFirst(std::size_t count) {
  count = std::min(count, Count());
  if (count == 0)
    return;
  const std::size_t offset = EndOf(count - 1);
  std::string chars(chars_, offset);
  chars_.swap(chars);
  std::vector<std::uint32_t> starts(starts_.begin() + static_cast<std::ptrdiff_t>(count),
                                    starts_.end());
  for (std::uint32_t& start : starts)
    start -= static_cast<std::uint32_t>(offset);
  starts_.swap(starts);
  std::vector<std::uint32_t>().swap(by_dos_name_);
  indexed_ = false;
}

void DirectoryNames::Append(std::string_view own_name, const DosName* dos_name) {
  starts_.push_back(static_cast<std::uint32_t>(chars_.size()));
  chars_.append(own_name);
  chars_.push_back('\0');
  if (dos_name != nullptr && !IsOwnNameInCapitals(own_name, dos_name->View())) {
    chars_.append(dos_name->View());
    chars_.push_back(static_cast<char>(dos_name->Length() + 1));
  }
}

void DirectoryNames::AddName(std::string_view own_name) {
  Append(own_name, nullptr);
}

void DirectoryNames::AddName(std::string_view own_name, const DosName& dos_name) {
  Append(own_name, &dos_name);
  indexed_ = false;
}

DosName DirectoryNames::DosNameOf(std::size_t i) const {
  const std::size_t kept = KeptDosNameBytes(i);
  if (kept == 0) {
    const std::string_view own = HostName(i).substr(0, DosName::kCapacity);
    char upper[DosName::kCapacity];
    std::transform(own.begin(), own.end(), upper, UpperCase);
    return DosName(std::string_view(upper, own.size()));
  }
  return DosName(std::string_view(chars_.data() + EndOf(i) - kept, kept - 1));
}

bool DirectoryNames::DosNameIs(std::size_t i, std::string_view name) const {
  std::string_view host_name;
  return DosNameIs(i, name, host_name);
}

void DirectoryNames::SortByName() {
  // Each name's first eight bytes as one number, so that most comparisons
  // need no look at the names themselves; a name has no NUL, so the zeros
  // that fill a short one sort it first, as bytewise order does.
  struct Keyed {
    std::uint64_t prefix;
    std::uint32_t start;
    std::uint32_t length;
  };
  std::vector<Keyed> keyed(starts_.size());
  for (std::size_t i = 0; i < starts_.size(); ++i) {
    std::uint64_t prefix = 0;
    const std::string_view name = HostName(i);
    for (std::size_t k = 0; k < 8; ++k)
      prefix = prefix << 8 | (k < name.size() ? static_cast<unsigned char>(name[k]) : 0u);
    keyed[i] = {prefix, starts_[i], static_cast<std::uint32_t>(name.size())};
  }
  const std::string_view chars(chars_);
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix)
      return a.prefix < b.prefix;
    return CompareText(chars.substr(a.start, a.length), chars.substr(b.start, b.length)) < 0;
  });
  // The names are laid out again in their order, so each ends where the next begins.
  std::string sorted;
  sorted.reserve(chars_.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    starts_[i] = static_cast<std::uint32_t>(sorted.size());
    sorted.append(chars.substr(keyed[i].start, keyed[i].length));
    sorted.push_back('\0');
  }
  chars_.swap(sorted);
  indexed_ = false;
}

void DirectoryNames::SetDosNames(const std::vector<DosName>& dos_names) {
  std::string chars;
  chars.swap(chars_);
  std::vector<std::uint32_t> starts;
  starts.swap(starts_);
  std::size_t extra = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : chars.size();
    const std::string_view own(chars.data() + starts[i], end - starts[i] - 1);
    if (!IsOwnNameInCapitals(own, dos_names[i].View()))
      extra += dos_names[i].Length() + 1;
  }
  chars_.reserve(chars.size() + extra);
  starts_.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : chars.size();
    Append(std::string_view(chars.data() + starts[i], end - starts[i] - 1), &dos_names[i]);
  }
  indexed_ = false;
}

void DirectoryNames::ShrinkToFit() {
  chars_.shrink_to_fit();
  starts_.shrink_to_fit();
}

std::size_t DirectoryNames::FindDosName(std::string_view name) const {
  // Most directories are only listed, never looked up by name: their index
  // is not made.
  if (!indexed_) {
    by_dos_name_.clear();
    for (std::uint32_t i = 0; i < Count(); ++i)
      by_dos_name_.push_back(i);
    const auto by_dos_name = [&](std::uint32_t a, std::uint32_t b) {
      return CompareText(DosNameOf(a).View(), DosNameOf(b).View()) < 0;
    };
    // Names in capitals are in the order of their DOS names already.
    if (!std::is_sorted(by_dos_name_.begin(), by_dos_name_.end(), by_dos_name))
      std::stable_sort(by_dos_name_.begin(), by_dos_name_.end(), by_dos_name);
    indexed_ = true;
    next_by_dos_name_ = 0;
  }
  // Names are mostly looked up in their order, so the one after the last found comes first.
  const std::size_t next = next_by_dos_name_;
  if (next < by_dos_name_.size() && DosNameIs(by_dos_name_[next], name) &&
      (next == 0 || !DosNameIs(by_dos_name_[next - 1], name))) {
    return by_dos_name_[next_by_dos_name_++];
  }
  const auto found = std::lower_bound(by_dos_name_.begin(), by_dos_name_.end(), name,
                                      [&](std::uint32_t index, std::string_view n) {
                                        return CompareText(DosNameOf(index).View(), n) < 0;
                                      });
  if (found == by_dos_name_.end() || !DosNameIs(*found, name))
    return Count();
  next_by_dos_name_ = static_cast<std::size_t>(found - by_dos_name_.begin()) + 1;
  return *found;
}

std::size_t DirectoryNames::MemoryBytes() const {
  // The index is counted whether it is made yet or not.
  return sizeof(*this) + chars_.capacity() + starts_.capacity() * sizeof(std::uint32_t) +
         std::max(by_dos_name_.capacity(), starts_.size()) * sizeof(std::uint32_t);
}

std::string DosPathText(const VolumePath& path) {
  std::string text = path.empty() ? "\\" : "";
  for (const PathStep& step : path) {
    text += '\\';
    text += step.dos_name.View();
  }
  return text;
}

}  // namespace platform
