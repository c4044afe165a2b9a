/*
 * The names of a directory as every drive kind hands them to the DOS side.
 */
#include "platform/dos/drive.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/bounded_string.h"

namespace platform {

void DirectoryNames::Clear() {
  chars_.clear();
  refs_.clear();
  dos_names_.clear();
  by_dos_name_.clear();
  indexed_ = false;
}

void DirectoryNames::AddName(std::string_view own_name) {
  refs_.push_back(
      {static_cast<std::uint32_t>(chars_.size()), static_cast<std::uint32_t>(own_name.size())});
  chars_.append(own_name);
  chars_.push_back('\0');
}

void DirectoryNames::AddName(std::string_view own_name, const DosName& dos_name) {
  AddName(own_name);
  dos_names_.push_back(dos_name);
}

void DirectoryNames::SortByName() {
  // Each name's first eight bytes as one number, so that most comparisons
  // need no look at the names themselves; a name has no NUL, so the zeros
  // that fill a short one sort it first, as bytewise order does.
  struct Keyed {
    std::uint64_t prefix;
    NameRef ref;
  };
  const std::string_view chars(chars_);
  std::vector<Keyed> keyed(refs_.size());
  for (std::size_t i = 0; i < refs_.size(); ++i) {
    std::uint64_t prefix = 0;
    const std::string_view name = chars.substr(refs_[i].offset, refs_[i].length);
    for (std::size_t k = 0; k < 8; ++k)
      prefix = prefix << 8 | (k < name.size() ? static_cast<unsigned char>(name[k]) : 0u);
    keyed[i] = {prefix, refs_[i]};
  }
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix)
      return a.prefix < b.prefix;
    return CompareText(chars.substr(a.ref.offset, a.ref.length),
                       chars.substr(b.ref.offset, b.ref.length)) < 0;
  });
  for (std::size_t i = 0; i < refs_.size(); ++i)
    refs_[i] = keyed[i].ref;
}

void DirectoryNames::Index() {
  by_dos_name_.clear();
  indexed_ = false;
}

void DirectoryNames::ShrinkToFit() {
  chars_.shrink_to_fit();
  refs_.shrink_to_fit();
}

std::size_t DirectoryNames::FindDosName(std::string_view name) const {
  // Most directories are only listed, never looked up by name: their index
  // is not made.
  if (!indexed_) {
    by_dos_name_.clear();
    for (std::uint32_t i = 0; i < Count(); ++i)
      by_dos_name_.push_back(i);
    std::stable_sort(by_dos_name_.begin(), by_dos_name_.end(),
                     [&](std::uint32_t a, std::uint32_t b) {
                       return CompareText(dos_names_[a].View(), dos_names_[b].View()) < 0;
                     });
    indexed_ = true;
  }
  const auto found = std::lower_bound(by_dos_name_.begin(), by_dos_name_.end(), name,
                                      [&](std::uint32_t index, std::string_view n) {
                                        return CompareText(dos_names_[index].View(), n) < 0;
                                      });
  if (found == by_dos_name_.end() || dos_names_[*found].View() != name)
    return Count();
  return *found;
}

std::size_t DirectoryNames::MemoryBytes() const {
  // The index is counted whether it is made yet or not.
  return sizeof(*this) + chars_.capacity() + refs_.capacity() * sizeof(NameRef) +
         dos_names_.capacity() * sizeof(DosName) +
         std::max(by_dos_name_.capacity(), dos_names_.size()) * sizeof(std::uint32_t);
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
