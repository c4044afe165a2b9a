/*
 * Making the box: the arguments' files and folders looked at once (folders
 * with their subfolders, links to folders not followed, each folder once),
 * every file told by its bytes, the images sorted in natural order of their
 * paths and each file taken once.
 */
#include "platform/host/box_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "platform/images/archive_images.h"
#include "platform/images/fat_image.h"
#include "platform/images/image_files.h"
#include "platform/images/image_kinds.h"
#include "platform/images/sector_source.h"
#include "platform/text/host_messages.h"

namespace platform {

namespace {

constexpr std::string_view kImageExtensions[] = {"img", "ima", "dsk", "vfd", "flp", "hdd"};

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

std::string SystemReason(int error) {
  return std::strerror(error);
}

// The bytes read of each file to tell its kind: past an ISO 9660 image's
// first volume descriptor at 32 KB and an ext2 superblock at 1 KB.
constexpr std::size_t kKindHeadBytes = 0x8800;
// Folders within folders walked at most, so no tree of links or mounts
// is followed without end.
constexpr int kDeepestFolder = 64;

struct Found {
  BoxImage image;
  dev_t device = 0;
  ino_t inode = 0;
  bool archive = false;  // an archive by its first bytes
  // Of a zip or 7z archive: the disk images inside it, and why it could
  // not be read to its end (empty when it could).
  bool collection = false;
  std::vector<std::string> members = {};
  // Of each member that is an MBR disk: its FAT partitions.
  std::map<std::string, std::vector<int>> member_partitions = {};
  std::string unread = {};
  // Of an MBR disk taken whole: its FAT partitions, each a disk when there
  // are two or more.
  std::vector<int> partitions = {};
  std::vector<std::string> encrypted = {};
};

// The kind of archive the file at path is by its first bytes ("zip", "7z",
// "gzip" ...), or empty when it is none.
std::string ArchiveKind(const std::string& path, std::uint64_t bytes) {
  std::vector<std::uint8_t> head(512);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return {};
  const ssize_t got = pread(fd, head.data(), head.size(), 0);
  close(fd);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  const ImageKind kind = TellImageKind(head, bytes);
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
    for (const ArchiveImage& image : images) {
      found.members.push_back(image.name);
      if (!image.partitions.empty())
        found.member_partitions[image.name] = image.partitions;
    }
    found.unread = read ? std::string() : reason;
  }
  return !images.empty() || !read || !found.encrypted.empty();
}

// The FAT partitions of the raw MBR disk open as fd (taken over).
std::vector<int> PartitionsOf(int fd, std::uint64_t bytes) {
  const std::unique_ptr<SectorSource> source = MakeFileSource(fd, bytes, "raw");
  return FatPartitions(*source);
}

// Whether a disk of kind is read as raw sectors, so may be an MBR disk
// with FAT partitions.
bool HoldsRawSectors(const ImageKind& kind) {
  switch (kind.format) {
    case ImageFormat::Fat:
    case ImageFormat::Cfi:
    case ImageFormat::Iso9660:
    case ImageFormat::OtherFileSystem:
    case ImageFormat::Unknown:
      return true;
    case ImageFormat::Libdsk:
    case ImageFormat::Archive:
    case ImageFormat::Refused:
      return false;
  }
  return false;
}

// Makes the box's list from the arguments, walking folders with their
// subfolders.
class BoxWalk {
 public:
  BoxWalk(std::vector<std::string>& notes, std::vector<PassedOverFile>& passed_over)
      : notes_(notes), passed_over_(passed_over) {}

  std::vector<Found> found;

  // An argument of --box: a file, FILE@N, or a folder; an error message or empty.
  std::string AddArgument(const std::string& given, const std::string& cwd) {
    const std::string path = !given.empty() && given.front() == '/' ? given : cwd + "/" + given;
    struct stat path_stat {};
    if (given.empty())
      return BoxError(Quoted(given) + " is not an existing disk image file or folder");
    if (stat(path.c_str(), &path_stat) != 0)
      return AddPartitionArgument(given, path);
    if (S_ISDIR(path_stat.st_mode))
      return AddFolder(path, given, 0);
    if (!S_ISREG(path_stat.st_mode))
      return BoxError(Quoted(given) + " is not a regular file or folder");
    Found& file = found.emplace_back(
        Found{{Canonical(path), given, {}}, path_stat.st_dev, path_stat.st_ino});
    LookInside(file, static_cast<std::uint64_t>(path_stat.st_size));
    if (!file.archive)
      file.partitions = PartitionsOfFile(path, path_stat);
    return {};
  }

 private:
  // FILE@N: the FAT partition N of the disk image FILE.
  std::string AddPartitionArgument(const std::string& given, const std::string& path) {
    const std::string missing =
        BoxError(Quoted(given) + " is not an existing disk image file or folder");
    const std::size_t at = path.rfind('@');
    if (at == std::string::npos || at + 1 == path.size() || path.size() - at > 4)
      return missing;
    int partition = 0;
    for (const char digit : std::string_view(path).substr(at + 1)) {
      if (!IsDigit(digit))
        return missing;
      partition = partition * 10 + (digit - '0');
    }
    struct stat file_stat {};
    const std::string file = path.substr(0, at);
    if (partition == 0 || stat(file.c_str(), &file_stat) != 0 || !S_ISREG(file_stat.st_mode))
      return missing;
    const std::string given_file = given.substr(0, given.size() - (path.size() - at));
    found.push_back(
        Found{{Canonical(file), given_file, {}, partition}, file_stat.st_dev, file_stat.st_ino});
    return {};
  }

  std::vector<int> PartitionsOfFile(const std::string& path, const struct stat& file_stat) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
      return {};
    return PartitionsOf(fd, static_cast<std::uint64_t>(file_stat.st_size));
  }

  void PassOver(const std::string& given, std::string why) {
    passed_over_.push_back({given, std::move(why)});
  }

  // The folder at path (given as given), depth folders below an argument:
  // its files that are disk images, told by their bytes, and archives
  // holding one; its subfolders in turn. An error message for a folder
  // given that cannot be read or holds no image, else empty.
  std::string AddFolder(const std::string& path, const std::string& given, int depth) {
    const int folder_fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = folder_fd >= 0 ? fdopendir(folder_fd) : nullptr;
    if (folder == nullptr) {
      const int error = errno;
      if (folder_fd >= 0)
        close(folder_fd);
      if (depth == 0)
        return BoxError("cannot read folder " + Quoted(given) + ": " + SystemReason(error));
      notes_.push_back(given + ": a folder that cannot be read (" + SystemReason(error) +
                       "); the disk images in it are left out");
      return {};
    }
    struct stat folder_stat {};
    fstat(folder_fd, &folder_stat);
    const auto [walked, first_time] =
        folders_.try_emplace({folder_stat.st_dev, folder_stat.st_ino}, given);
    if (!first_time) {
      closedir(folder);
      PassOver(given, "the same folder as " + walked->second + ", not walked again");
      return {};
    }
    const std::size_t images_before = found.size();
    const std::size_t passed_before = passed_over_.size();
    const std::string prefix = given.empty() || given.back() == '/' ? given : given + "/";
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(folder)) {
      if (entry->d_name[0] != '.')
        names.emplace_back(entry->d_name);
    }
    if (errno != 0) {
      notes_.push_back(given + ": a folder that could not be read to its end (" +
                       SystemReason(errno) + "); the disk images after " +
                       (names.empty() ? std::string("its start") : names.back()) +
                       " are left out");
    }
    for (const std::string& name : names)
      AddEntry(folder_fd, path + "/" + name, prefix + name, name, depth);
    closedir(folder);
    if (depth == 0 && found.size() == images_before) {
      const std::size_t passed = passed_over_.size() - passed_before;
      const PassedOverFile* first = passed == 0 ? nullptr : &passed_over_[passed_before];
      return BoxError("folder " + Quoted(given) + " holds no disk image file" +
                      (first == nullptr ? std::string()
                                        : " (" + std::to_string(passed) +
                                              (passed == 1 ? " file" : " files") +
                                              " passed over, such as " + first->given + ": " +
                                              first->why + ")"));
    }
    return {};
  }

  // The entry name of the folder open as folder_fd.
  void AddEntry(int folder_fd, const std::string& path, const std::string& given,
                const std::string& name, int depth) {
    struct stat entry_stat {};
    if (fstatat(folder_fd, name.c_str(), &entry_stat, AT_SYMLINK_NOFOLLOW) != 0) {
      PassOver(given, "gone before it was read (" + SystemReason(errno) + ")");
      return;
    }
    if (S_ISLNK(entry_stat.st_mode)) {
      if (fstatat(folder_fd, name.c_str(), &entry_stat, 0) != 0) {
        PassOver(given, "a link that leads nowhere (" + SystemReason(errno) + ")");
        return;
      }
      if (S_ISDIR(entry_stat.st_mode)) {
        PassOver(given, "a link to a folder, not followed");
        return;
      }
    }
    if (S_ISDIR(entry_stat.st_mode)) {
      if (depth + 1 >= kDeepestFolder) {
        notes_.push_back(given + ": folders deeper than " + std::to_string(kDeepestFolder) +
                         " are not walked; the disk images in it are left out");
        return;
      }
      AddFolder(path, given, depth + 1);
      return;
    }
    if (!S_ISREG(entry_stat.st_mode)) {
      PassOver(given, "not a regular file or folder");
      return;
    }
    AddFile(folder_fd, path, given, name, entry_stat);
  }

  // A regular file of a folder, taken when its bytes tell a disk image or
  // an archive holding one, or when its name is an image file's.
  void AddFile(int folder_fd, const std::string& path, const std::string& given,
               const std::string& name, const struct stat& file_stat) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(file_stat.st_size);
    Found candidate{{Canonical(path), given, {}}, file_stat.st_dev, file_stat.st_ino};
    const int fd = openat(folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT) {
        PassOver(given, "gone before it was read (" + SystemReason(error) + ")");
      } else if (IsImageFileName(name)) {
        found.push_back(std::move(candidate));
      } else {
        notes_.push_back(given + ": cannot be read to tell whether it is a disk image (" +
                         SystemReason(error) + ")");
      }
      return;
    }
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kKindHeadBytes)));
    const ssize_t got = pread(fd, head.data(), head.size(), 0);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const ImageKind kind = TellImageKind(
        head, bytes, [fd](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
          return pread(fd, buffer, size, static_cast<off_t>(offset)) ==
                 static_cast<ssize_t>(size);
        });
    switch (FileKindOf(kind, bytes)) {
      case FileKind::DiskImage:
        if (HoldsRawSectors(kind))
          candidate.partitions = PartitionsOf(fd, bytes);
        else
          close(fd);
        found.push_back(std::move(candidate));
        return;
      case FileKind::Archive:
        close(fd);
        if (LookInside(candidate, bytes) || IsImageFileName(name))
          found.push_back(std::move(candidate));
        else
          PassOver(given, "a " + kind.name +
                              " archive with no disk image inside");
        return;
      case FileKind::Other:
        close(fd);
        if (IsImageFileName(name))
          found.push_back(std::move(candidate));
        else
          PassOver(given, bytes == 0 ? "an empty file" : "not a disk image");
        return;
    }
  }

  std::vector<std::string>& notes_;
  std::vector<PassedOverFile>& passed_over_;
  // The folders walked, by device and inode, with the path each was walked under.
  std::map<std::pair<dev_t, ino_t>, std::string> folders_;
};

// The box's images of a file taken once: the file, the images inside a
// zip or 7z archive in natural order of their names (the archive itself,
// to be reported, when it holds none), or each FAT partition of a disk
// (a file or a member) that has two or more.
void AddImagesOf(const Found& file, std::vector<BoxImage>& images,
                 std::vector<std::string>& notes) {
  if (file.partitions.size() >= 2 && file.image.partition == 0) {
    for (const int partition : file.partitions)
      images.push_back({file.image.path, file.image.given, {}, partition});
    return;
  }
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
    // An MBR disk of two or more FAT partitions gives each, as a disk file does.
    const auto partitions = file.member_partitions.find(members[i]);
    if (partitions != file.member_partitions.end() && partitions->second.size() >= 2) {
      for (const int partition : partitions->second)
        images.push_back({file.image.path, file.image.given, members[i], partition});
    } else {
      images.push_back({file.image.path, file.image.given, members[i]});
    }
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
                    std::vector<BoxImage>& images, std::vector<std::string>& notes,
                    std::vector<PassedOverFile>& passed_over) {
  BoxWalk walk(notes, passed_over);
  for (const std::string& given : arguments) {
    if (std::string error = walk.AddArgument(given, cwd); !error.empty())
      return error;
  }
  std::vector<Found>& found = walk.found;
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.image.given != b.image.given)
      return NaturalLess(a.image.given, b.image.given);
    return a.image.partition < b.image.partition;
  });
  std::stable_sort(passed_over.begin(), passed_over.end(),
                   [](const PassedOverFile& a, const PassedOverFile& b) {
                     return NaturalLess(a.given, b.given);
                   });
  images.clear();
  // Each file once (a disk's partition once): by device, inode and partition.
  std::map<std::tuple<dev_t, ino_t, int>, const Found*> taken;
  for (const Found& candidate : found) {
    const auto [same, first_time] = taken.try_emplace(
        {candidate.device, candidate.inode, candidate.image.partition}, &candidate);
    if (!first_time) {
      notes.push_back(BoxImageName(candidate.image) + ": the same file as " +
                      BoxImageName(same->second->image) + ", catalogued once");
      continue;
    }
    AddImagesOf(candidate, images, notes);
  }
  // A partition given on its own that its whole disk gave already.
  std::set<std::tuple<std::string, std::string, int>> seen;
  std::vector<BoxImage> kept;
  for (BoxImage& image : images) {
    if (seen.insert({image.path, image.member, image.partition}).second)
      kept.push_back(std::move(image));
    else
      notes.push_back(BoxImageName(image) + ": given twice, catalogued once");
  }
  images = std::move(kept);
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
  const ImageOpening opening = image.member.empty()
                                   ? OpenImageFile(image.path, image.partition)
                                   : OpenArchiveImage(image.path, image.member, image.partition);
  return opening.drive ? opening.drive->OwnLabel().value_or("") : std::string();
}

std::string BoxImageName(const BoxImage& image) {
  std::string name = image.member.empty() ? image.given : image.given + ":" + image.member;
  if (image.partition != 0)
    name.append("@").append(std::to_string(image.partition));
  return name;
}

const std::vector<PassedOverFile>& BoxPassedOver() {
  return machine.config.box_passed_over;
}

}  // namespace platform
