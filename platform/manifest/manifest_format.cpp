/*
 * The manifest's shared texts.
 */
#include "platform/manifest/manifest_format.h"

#include "platform/text/cp437.h"
#include "platform/text/image_names.h"
#include "platform/text/utf8_text.h"

namespace platform {

namespace {

constexpr std::string_view kAttributeLetters = "RHSAD";
constexpr std::array<std::uint8_t, 5> kAttributeBits = {kAttrReadOnly, kAttrHidden, kAttrSystem,
                                                        kAttrArchive, kAttrDirectory};

constexpr std::array<std::pair<EntryState, std::string_view>, 6> kStateTexts = {{
    {EntryState::Listed, "listed"},
    {EntryState::Deleted, "deleted"},
    {EntryState::Damaged, "damaged"},
    {EntryState::NotRead, "not read"},
    {EntryState::Skipped, "skipped"},
    {EntryState::NotDecoded, "not decoded"},
}};

// The part of an image file's name that is the host file and, after it,
// what names the image in it: "dir/set.zip" and "disk1.img" for
// "dir/set.zip:disk1.img" (the first ":" after an extension), "hd.img" and
// "2" for "hd.img@2".
struct ImagePlace {
  std::string_view file;
  std::string_view member;
  std::string_view partition;
};

ImagePlace PlaceOf(std::string_view image_file) {
  ImagePlace place{image_file, {}, {}};
  const std::size_t at = image_file.rfind('@');
  if (at != std::string_view::npos && at + 1 < image_file.size() &&
      image_file.find_first_not_of("0123456789", at + 1) == std::string_view::npos) {
    place.partition = image_file.substr(at + 1);
    place.file = image_file.substr(0, at);
  }
  for (std::size_t colon = place.file.find(':'); colon != std::string_view::npos;
       colon = place.file.find(':', colon + 1)) {
    const std::size_t dot = place.file.rfind('.', colon);
    const std::size_t slash = place.file.rfind('/', colon);
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash) &&
        colon - dot >= 2 && colon - dot <= 5) {
      place.member = place.file.substr(colon + 1);
      place.file = place.file.substr(0, colon);
      break;
    }
  }
  return place;
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string MemberArchiveText(std::string_view archive) {
  const std::size_t inside = archive.find('>');
  std::string text = Cp437ToUtf8(archive.substr(0, inside));
  if (inside != std::string_view::npos)
    text += DiskNameText(archive.substr(inside));
  return text;
}

std::string MemberNameText(std::string_view name) {
  return DiskNameText(name);
}

namespace {

// Appends the steps of path (separated by "/" or "\\"), each after "\\",
// a step a rom manager would take as another place written "_".
void AppendRomSteps(std::string& out, std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos)
      end = path.size();
    const std::string_view step = path.substr(start, end - start);
    const bool trailing = end == path.size() && step.empty() && start > 0;
    if (!trailing) {
      out += '\\';
      const bool unsafe = step.empty() || step == "." || step == ".." ||
                          (step.size() == 2 && step[1] == ':');
      out += unsafe ? std::string("_") : MemberNameText(step);
    }
    start = end + 1;
  }
}

}  // namespace

void AppendMemberRomName(std::string& out, std::string_view archive_rom,
                         const MemberRecord& member) {
  out += archive_rom;
  const std::size_t inside = member.archive.find('>');
  if (inside != std::string::npos) {
    std::string_view rest = std::string_view(member.archive).substr(inside + 1);
    for (std::size_t next = rest.find('>');; next = rest.find('>')) {
      AppendRomSteps(out, rest.substr(0, next));
      if (next == std::string_view::npos)
        break;
      rest.remove_prefix(next + 1);
    }
  }
  AppendRomSteps(out, member.name);
}

std::string_view ImageHostFile(std::string_view image_file) {
  return PlaceOf(image_file).file;
}

std::string DatGameName(const DiskRecord& disk) {
  const std::string& image_file = disk.identity.image_file;
  std::string name;
  if (image_file.empty()) {
    name = disk.name.empty() ? "disk " + std::to_string(disk.number) : DiskNameText(disk.name);
  } else {
    const ImagePlace place = PlaceOf(image_file);
    name = Utf8OrReplacement(ImageFileStem(FileNameOf(place.file)));
    if (!place.member.empty())
      name += " - " + Utf8OrReplacement(ImageFileStem(FileNameOf(place.member)));
    if (!place.partition.empty())
      name += " - partition " + std::string(place.partition);
  }
  for (char& ch : name) {
    if (ch == '/' || ch == '\\')
      ch = '-';
  }
  return name;
}

void CopiedPaths::AppendPathOf(std::string& out, const EntryRecord& entry) {
  const std::size_t start = out.size();
  const std::string& directory = entry.directory;
  if (const auto found = directories_.find(directory); found != directories_.end()) {
    out += found->second;
  } else {
    const std::string_view below_root =
        std::string_view(directory).substr(!directory.empty() && directory.front() == '\\' ? 1 : 0);
    AppendCp437AsUtf8(out, below_root);
  }
  if (out.size() > start)
    out += '\\';
  const std::string_view long_name = entry.details.long_name;
  if (long_name.empty())
    AppendCp437AsUtf8(out, entry.entry.Name.View());
  else if (IsUtf8(long_name))
    out += long_name;
  else
    out += Utf8OrReplacement(long_name);
  if ((entry.entry.Attr & kAttrDirectory) != 0 && entry.state != EntryState::Deleted)
    directories_[EntryPath(directory, entry.entry.Name.View())] = out.substr(start);
}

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
