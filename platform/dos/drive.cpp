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

// own (at most a DOS name long) in capitals, a word at a time: the words at
// its start and at its end, each loaded whole within it.
DosName CapitalsOfOwn(std::string_view own) {
  char upper[DosName::kCapacity + 4];
  const std::size_t length = own.size();
  if (length >= sizeof(std::uint64_t)) {
    const std::uint64_t head = CapitalsOf(LoadWord<std::uint64_t>(own.data()));
    const std::uint64_t tail = CapitalsOf(LoadWord<std::uint64_t>(own.data() + length - 8));
    std::memcpy(upper, &head, sizeof head);
    std::memcpy(upper + length - 8, &tail, sizeof tail);
  } else if (length >= sizeof(std::uint32_t)) {
    const auto head = static_cast<std::uint32_t>(CapitalsOf(LoadWord<std::uint32_t>(own.data())));
    const auto tail =
        static_cast<std::uint32_t>(CapitalsOf(LoadWord<std::uint32_t>(own.data() + length - 4)));
    std::memcpy(upper, &head, sizeof head);
    std::memcpy(upper + length - 4, &tail, sizeof tail);
  } else {
    for (std::size_t k = 0; k < length; ++k)
      upper[k] = UpperCase(own[k]);
  }
  return DosName(std::string_view(upper, length));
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
  chars_.Clear();
  starts_.clear();
  by_dos_name_.clear();
  indexed_ = false;
  partial_ = false;
}

void DirectoryNames::Assign(std::string_view chars, const void* starts, std::size_t count) {
  chars_.Clear();
  chars_.Append(chars);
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
  chars_.DropFront(offset);
  starts_.erase(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(count));
  for (std::uint32_t& start : starts_)
    start -= static_cast<std::uint32_t>(offset);
  starts_.shrink_to_fit();
  std::vector<std::uint32_t>().swap(by_dos_name_);
  indexed_ = false;
}

void DirectoryNames::Append(std::string_view own_name, const DosName* dos_name) {
  starts_.push_back(static_cast<std::uint32_t>(chars_.Size()));
  chars_.Append(own_name);
  chars_.PushBack('\0');
  if (dos_name != nullptr && !IsOwnNameInCapitals(own_name, dos_name->View())) {
    chars_.Append(dos_name->View());
    chars_.PushBack(static_cast<char>(dos_name->Length() + 1));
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
  const std::size_t end = EndOf(i);
  const auto last = static_cast<unsigned char>(chars_[end - 1]);
  if (last == 0)
    return CapitalsOfOwn(HostName(i).substr(0, DosName::kCapacity));
  if (last < kAliasMark)
    return DosName(std::string_view(chars_.Data() + end - last, last - 1u));
  const std::size_t number_bytes = last - kAliasMark;
  std::uint32_t n = 0;
  for (std::size_t k = 0; k < number_bytes; ++k)
    n |= std::uint32_t{static_cast<unsigned char>(chars_[end - 1 - number_bytes + k])} << (8 * k);
  return AliasOf(HostName(i), n);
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
  const std::string_view chars = chars_.View();
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix)
      return a.prefix < b.prefix;
    return CompareText(chars.substr(a.start, a.length), chars.substr(b.start, b.length)) < 0;
  });
  // The keys go before the names are laid out again in their order, so
  // that each ends where the next begins; each name ends at its NUL.
  for (std::size_t i = 0; i < keyed.size(); ++i)
    starts_[i] = keyed[i].start;
  std::vector<Keyed>().swap(keyed);
  chars_.ShrinkToFit();
  NameBytes sorted;
  sorted.Reserve(chars_.Size());
  for (std::uint32_t& start : starts_) {
    const char* own = chars_.Data() + start;
    start = static_cast<std::uint32_t>(sorted.Size());
    sorted.Append(std::string_view(own, std::strlen(own) + 1));
  }
  chars_ = std::move(sorted);
  indexed_ = false;
}

namespace {

// The bytes a DOS name takes after an own name given none yet: none for
// its own name in capitals, an alias number and its mark, or the DOS name
// itself and its length.
struct DosNameTail {
  char bytes[DosName::kCapacity + 1];
  std::size_t size = 0;
};

DosNameTail TailOf(std::string_view own_name, DosNameCode code) {
  DosNameTail tail;
  if (code >= 1 && code <= kLargestAliasNumber) {
    for (std::uint32_t n = code; n != 0; n >>= 8)
      tail.bytes[tail.size++] = static_cast<char>(n & 0xFF);
    tail.bytes[tail.size] = static_cast<char>(0x80 + tail.size);
    ++tail.size;
    return tail;
  }
  const DosName dos_name = DosNameFromCode(own_name, code);
  if (IsOwnNameInCapitals(own_name, dos_name.View()))
    return tail;
  std::memcpy(tail.bytes, dos_name.View().data(), dos_name.Length());
  tail.size = dos_name.Length();
  tail.bytes[tail.size++] = static_cast<char>(dos_name.Length() + 1);
  return tail;
}

bool IsAsciiOwnForm(std::string_view own_name, DosNameCode code) {
  return code == kOwnFormCode && own_name.size() <= DosName::kCapacity &&
         std::all_of(own_name.begin(), own_name.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

}  // namespace

void DirectoryNames::SetDosNames(const std::vector<DosNameCode>& codes) {
  // The entries have no tails yet; each moves up by the tails before it
  // and its own, the last first, so the names are laid out in place.
  const std::size_t count = starts_.size();
  const auto own_at = [&](std::size_t i, std::size_t end) {
    return std::string_view(chars_.Data() + starts_[i], end - starts_[i] - 1);
  };
  std::size_t extra = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view own = own_at(i, EndOf(i));
    if (!IsAsciiOwnForm(own, codes[i]))
      extra += TailOf(own, codes[i]).size;
  }
  const std::size_t old_size = chars_.Size();
  chars_.Resize(old_size + extra);
  std::size_t old_end = old_size;
  std::size_t new_end = old_size + extra;
  for (std::size_t i = count; i-- > 0;) {
    const std::size_t old_start = starts_[i];
    const std::string_view own = own_at(i, old_end);
    const DosNameTail tail =
        IsAsciiOwnForm(own, codes[i]) ? DosNameTail() : TailOf(own, codes[i]);
    const std::size_t entry_bytes = old_end - old_start;
    const std::size_t new_start = new_end - tail.size - entry_bytes;
    std::memmove(chars_.Data() + new_start, chars_.Data() + old_start, entry_bytes);
    std::memcpy(chars_.Data() + new_start + entry_bytes, tail.bytes, tail.size);
    starts_[i] = static_cast<std::uint32_t>(new_start);
    old_end = old_start;
    new_end = new_start;
  }
  indexed_ = false;
}

void DirectoryNames::ShrinkToFit() {
  chars_.ShrinkToFit();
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
  return sizeof(*this) + chars_.Capacity() + starts_.capacity() * sizeof(std::uint32_t) +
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

void Drive::SumContents(const Directory& dir, std::string_view dos_name,
                        const ContentRequest& request, ContentSummer& summer,
                        SummedContents& out) {
  summer.SetWithSha256(request.with_sha256);
  out.kept.clear();
  out.looked_at = false;
  bool hold = request.keep_bytes > 0;
  out.result = ReadContents(dir, dos_name, [&](const std::uint8_t* data, std::size_t bytes) {
    summer.Add(data, bytes);
    if (hold && out.kept.size() + bytes > request.keep_bytes) {
      hold = false;
      std::vector<std::uint8_t>().swap(out.kept);
    }
    if (hold)
      out.kept.insert(out.kept.end(), data, data + bytes);
  });
  out.sums = summer.Finish();
}

}  // namespace platform
