/*
 * The manifest's shared texts.
 */
#include "platform/record/manifest_format.h"

#include "platform/cp437.h"
#include "platform/utf8_text.h"

namespace platform {

namespace {

constexpr std::string_view kAttributeLetters = "RHSAD";
constexpr std::array<std::uint8_t, 5> kAttributeBits = {kAttrReadOnly, kAttrHidden, kAttrSystem,
                                                        kAttrArchive, kAttrDirectory};

constexpr std::array<std::pair<EntryState, std::string_view>, 5> kStateTexts = {{
    {EntryState::Listed, "listed"},
    {EntryState::Deleted, "deleted"},
    {EntryState::Damaged, "damaged"},
    {EntryState::NotRead, "not read"},
    {EntryState::Skipped, "skipped"},
}};

}  // namespace

ManifestFormat ManifestFormatForName(std::string_view path) {
  constexpr std::string_view kDatEnding = ".dat";
  if (path.size() < kDatEnding.size())
    return ManifestFormat::Csv;
  const std::string_view ending = path.substr(path.size() - kDatEnding.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char ch =
        ending[i] >= 'A' && ending[i] <= 'Z' ? static_cast<char>(ending[i] + 32) : ending[i];
    if (ch != kDatEnding[i])
      return ManifestFormat::Csv;
  }
  return ManifestFormat::Dat;
}

std::string_view EntryStateText(EntryState state) {
  for (const auto& [known, text] : kStateTexts) {
    if (known == state)
      return text;
  }
  return "listed";
}

std::optional<EntryState> EntryStateFromText(std::string_view text) {
  for (const auto& [state, known] : kStateTexts) {
    if (known == text)
      return state;
  }
  return std::nullopt;
}

std::string AttributeText(std::uint8_t attributes) {
  std::string text;
  AppendAttributeText(text, attributes);
  return text;
}

char* PutAttributeText(char* at, std::uint8_t attributes) {
  static_assert(kAttributeChars == kAttributeBits.size());
  for (std::size_t i = 0; i < kAttributeBits.size(); ++i)
    *at++ = (attributes & kAttributeBits[i]) != 0 ? kAttributeLetters[i] : '.';
  return at;
}

void AppendAttributeText(std::string& out, std::uint8_t attributes) {
  char text[kAttributeChars];
  out.append(text, static_cast<std::size_t>(PutAttributeText(text, attributes) - text));
}

std::optional<std::uint8_t> AttributesFromText(std::string_view text) {
  if (text.size() != kAttributeLetters.size())
    return std::nullopt;
  std::uint8_t attributes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kAttributeLetters[i])
      attributes |= kAttributeBits[i];
    else if (text[i] != '.')
      return std::nullopt;
  }
  return attributes;
}

std::string DiskNameText(std::string_view name) {
  return IsUtf8(name) ? std::string(name) : Cp437ToUtf8(name);
}

std::string EntryPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '\\')
    path += '\\';
  path += name;
  return path;
}

}  // namespace platform
