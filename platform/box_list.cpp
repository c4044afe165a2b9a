/*
 * Making the box: the arguments' files and folders looked at once, the
 * images sorted in natural order and each file taken once.
 */
#include "platform/box_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos/archive_images.h"
#include "platform/dos/image_kinds.h"
#include "platform/host_messages.h"

namespace platform {

namespace {

constexpr std::string_view kImageExtensions[] = {"img", "ima", "dsk", "vfd", "flp", "hdd"};
constexpr const char* kImageExtensionsText = ".img, .ima, .dsk, .vfd, .flp or .hdd";

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

char Lower(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

// Compares two runs of digits by their value.
int CompareNumbers(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0')
    a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0')
    b.remove_prefix(1);
  if (a.size() != b.size())
    return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int CompareNatural(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t a_end = i;
      while (a_end < a.size() && IsDigit(a[a_end]))
        ++a_end;
      std::size_t b_end = j;
      while (b_end < b.size() && IsDigit(b[b_end]))
        ++b_end;
      if (const int order = CompareNumbers(a.substr(i, a_end - i), b.substr(j, b_end - j));
          order != 0)
        return order;
      i = a_end;
      j = b_end;
      continue;
    }
    const char ca = Lower(a[i]);
    const char cb = Lower(b[j]);
    if (ca != cb)
      return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size())
    return 1;
  if (j < b.size())
    return -1;
  return 0;
}

std::string BoxError(const std::string& text) {
  return std::string(kMessagePrefix) + "--box: " + text;
}

std::string Canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr)
    return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

struct Found {
  BoxImage image;
  dev_t device = 0;
  ino_t inode = 0;
  bool archive = false;  // an archive by its first bytes
  // Of a zip or 7z archive: the disk images inside it, and why it could
  // not be read to its end (empty when it could).
  bool collection = false;
  std::vector<std::string> members = {};
  std::string unread = {};
  std::vector<std::string> encrypted = {};
};

// The kind of archive the file at path is by its first bytes ("zip", "7z",
// "gzip" ...), or empty when it is none.
std::string ArchiveKind(const std::string& path, std::uint64_t bytes) {
  std::vector<std::uint8_t> head(512);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {};
  const ssize_t got = pread(fd, head.data(), head.size(), 0);
  close(fd);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  const ImageKind kind = DetectImageKind(head, bytes);
  return kind.format == ImageFormat::Archive ? kind.name : std::string();
}

// Looks into the file of found when it is an archive. False when it holds
// no disk image though it could be read: no disk of the box, when a
// folder gave it.
bool LookInside(Found& found, std::uint64_t bytes) {
  const std::string kind = ArchiveKind(found.image.path, bytes);
  if (kind.empty())
    return true;
  found.archive = true;
  std::vector<ArchiveImage> images;
  std::string reason;
  const bool read = ListArchiveImages(found.image.path, images, reason, &found.encrypted);
  // Only a zip or 7z archive is a collection; a compressed image is one disk.
  found.collection = kind == "zip" || kind == "7z";
  if (found.collection) {
    for (const ArchiveImage& image : images)
      found.members.push_back(image.name);
    found.unread = read ? std::string() : reason;
  }
  return !images.empty() || !read || !found.encrypted.empty();
}

// The image files of the folder at path (given as given): those named as
// images, and archives holding images; an error message or empty.
std::string AddFolder(const std::string& path, const std::string& given,
                      std::vector<Found>& found) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr)
    return BoxError("cannot read folder " + Quoted(given) + ": " + std::strerror(errno));
  const std::size_t before = found.size();
  const std::string prefix = given.empty() || given.back() == '/' ? given : given + "/";
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.front() == '.')
      continue;
    const std::string file = path + "/" + name;
    struct stat file_stat {};
    if (stat(file.c_str(), &file_stat) != 0 || !S_ISREG(file_stat.st_mode))
      continue;
    Found candidate{{Canonical(file), prefix + name, {}}, file_stat.st_dev, file_stat.st_ino};
    const bool holds_images = LookInside(candidate, static_cast<std::uint64_t>(file_stat.st_size));
    if (IsImageFileName(name) || (candidate.archive && holds_images))
      found.push_back(std::move(candidate));
  }
  closedir(folder);
  if (found.size() == before) {
    return BoxError("folder " + Quoted(given) + " holds no disk image file (" +
                    kImageExtensionsText + ", or an archive holding one)");
  }
  return {};
}

// The box's images of a file taken once: the file, or the images inside a
// zip or 7z archive in natural order of their names (the archive itself,
// to be reported, when it holds none).
void AddImagesOf(const Found& file, std::vector<BoxImage>& images,
                 std::vector<std::string>& notes) {
  if (!file.collection || file.members.empty()) {
    images.push_back(file.image);
    return;
  }
  std::vector<std::string> members = file.members;
  std::stable_sort(members.begin(), members.end(), NaturalLess);
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0 && members[i] == members[i - 1]) {
      notes.push_back(file.image.given + ":" + members[i] +
                      ": in the archive twice, catalogued once");
      continue;
    }
    images.push_back({file.image.path, file.image.given, members[i]});
  }
  if (!file.encrypted.empty())
    notes.push_back(file.image.given + ": encrypted, left out: " + EncryptedList(file.encrypted));
  if (!file.unread.empty()) {
    notes.push_back(file.image.given + ": cannot be read to its end (" + file.unread +
                    "); the disk images after " + file.members.back() + " are left out");
  }
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  const int order = CompareNatural(a, b);
  return order != 0 ? order < 0 : a < b;
}

bool IsImageFileName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (name.empty() || name.front() == '.' || dot == std::string_view::npos)
    return false;
  std::string extension;
  for (const char ch : name.substr(dot + 1))
    extension += Lower(ch);
  return std::find(std::begin(kImageExtensions), std::end(kImageExtensions), extension) !=
         std::end(kImageExtensions);
}

std::string MakeBox(const std::vector<std::string>& arguments, const std::string& cwd,
                    std::vector<BoxImage>& images, std::vector<std::string>& notes) {
  std::vector<Found> found;
  for (const std::string& given : arguments) {
    const std::string path = !given.empty() && given.front() == '/' ? given : cwd + "/" + given;
    struct stat path_stat {};
    if (given.empty() || stat(path.c_str(), &path_stat) != 0)
      return BoxError(Quoted(given) + " is not an existing disk image file or folder");
    if (S_ISDIR(path_stat.st_mode)) {
      if (std::string error = AddFolder(path, given, found); !error.empty())
        return error;
    } else if (S_ISREG(path_stat.st_mode)) {
      Found& file = found.emplace_back(
          Found{{Canonical(path), given, {}}, path_stat.st_dev, path_stat.st_ino});
      LookInside(file, static_cast<std::uint64_t>(path_stat.st_size));
    } else {
      return BoxError(Quoted(given) + " is not a regular file or folder");
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return NaturalLess(a.image.given, b.image.given);
  });
  images.clear();
  std::vector<const Found*> taken;
  for (const Found& candidate : found) {
    const auto same = std::find_if(taken.begin(), taken.end(), [&](const Found* other) {
      return other->device == candidate.device && other->inode == candidate.inode;
    });
    if (same != taken.end()) {
      notes.push_back(candidate.image.given + ": the same file as " + (*same)->image.given +
                      ", catalogued once");
      continue;
    }
    taken.push_back(&candidate);
    AddImagesOf(candidate, images, notes);
  }
  return {};
}

const std::vector<BoxImage>& BoxImages() {
  return machine.config.box;
}

bool BoxNamesFromLabels() {
  return machine.config.box_names == BoxNames::Label;
}

const std::vector<std::string>& BoxNotes() {
  return machine.config.box_notes;
}

bool BackMatterWanted() {
  return machine.config.index || !machine.config.box.empty();
}

std::string ImageLabel(const BoxImage& image) {
  const ImageOpening opening = image.member.empty() ? OpenImageFile(image.path, 0)
                                                    : OpenArchiveImage(image.path, image.member, 0);
  return opening.drive ? opening.drive->OwnLabel().value_or("") : std::string();
}

std::string BoxImageName(const BoxImage& image) {
  return image.member.empty() ? image.given : image.given + ":" + image.member;
}

}  // namespace platform
