/*
 * The names of a directory as every drive kind hands them to the DOS side.
 */
#include "platform/dos/drive.h"

#include <algorithm>

#include "platform/bounded_string.h"

namespace platform {

void DirectoryNames::Clear() {
  chars_.clear();
  refs_.clear();
  dos_names_.clear();
  by_dos_name_.clear();
}

void DirectoryNames::AddName(std::string_view own_name) {
  refs_.push_back(
      {static_cast<std::uint32_t>(chars_.size()), static_cast<std::uint32_t>(own_name.size())});
  chars_.append(own_name);
}

void DirectoryNames::AddName(std::string_view own_name, const DosName& dos_name) {
  AddName(own_name);
  dos_names_.push_back(dos_name);
}

void DirectoryNames::SortByName() {
  const std::string_view chars(chars_);
  std::sort(refs_.begin(), refs_.end(), [&](const NameRef& a, const NameRef& b) {
    return CompareText(chars.substr(a.offset, a.length), chars.substr(b.offset, b.length)) < 0;
  });
}

void DirectoryNames::Index() {
  by_dos_name_.clear();
  for (std::uint32_t i = 0; i < Count(); ++i)
    by_dos_name_.push_back(i);
  std::stable_sort(by_dos_name_.begin(), by_dos_name_.end(), [&](std::uint32_t a, std::uint32_t b) {
    return CompareText(dos_names_[a].View(), dos_names_[b].View()) < 0;
  });
}

std::size_t DirectoryNames::FindDosName(std::string_view name) const {
  const auto found = std::lower_bound(by_dos_name_.begin(), by_dos_name_.end(), name,
                                      [&](std::uint32_t index, std::string_view n) {
                                        return CompareText(dos_names_[index].View(), n) < 0;
                                      });
  if (found == by_dos_name_.end() || dos_names_[*found].View() != name)
    return Count();
  return *found;
}

std::size_t DirectoryNames::MemoryBytes() const {
  return sizeof(*this) + chars_.capacity() + refs_.capacity() * sizeof(NameRef) +
         dos_names_.capacity() * sizeof(DosName) + by_dos_name_.capacity() * sizeof(std::uint32_t);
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
