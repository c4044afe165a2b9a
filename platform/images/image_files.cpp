// Image files as drives, by the kind their first bytes tell.
#include "platform/images/image_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <utility>

#include "platform/images/archive_images.h"
#include "platform/images/fat_image.h"
#include "platform/images/image_drive.h"
#include "platform/images/image_kinds.h"
#include "platform/images/iso_drive.h"
#include "platform/images/libdsk_source.h"

namespace platform {

namespace {

// A name libdsk and libiso9660 can open for a file we hold open.
std::string DescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// A CFI image holds a floppy's tracks, packed.
constexpr std::uint64_t kLargestCfiBytes = 4 * 1024 * 1024;

// The bytes of the file at path, of bytes; empty when it cannot be read.
std::vector<std::uint8_t> WholeFile(const std::string& path, std::uint64_t bytes) {
  std::vector<std::uint8_t> data(bytes);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {};
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t count = pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
    if (count <= 0)
      break;
    got += static_cast<std::size_t>(count);
  }
  close(fd);
  data.resize(got);
  return data;
}

ImageOpening Refused(std::string reason) {
  ImageOpening opening;
  opening.reason = std::move(reason);
  return opening;
}

ImageOpening FatDrive(std::unique_ptr<SectorSource> source, const std::string& shown_name,
                      int partition, std::string& fat_reason) {
  ImageOpening opening;
  std::unique_ptr<FatImage> image = FatImage::Open(std::move(source), partition, fat_reason);
  if (image)
    opening.drive = std::make_unique<ImageDrive>(std::move(image), shown_name);
  return opening;
}

ImageOpening SectorImageDrive(const std::string& open_path, const ImageKind& kind,
                              const std::string& shown_name, int partition) {
  std::string reason;
  std::unique_ptr<SectorSource> source =
      OpenLibdskImage(open_path, kind.libdsk_driver, kind.name, reason);
  if (!source)
    return Refused(reason);
  ImageOpening opening = FatDrive(std::move(source), shown_name, partition, reason);
  if (!opening.drive)
    opening.reason = "a " + kind.name + " image, but not of a FAT disk (" + reason + ")";
  return opening;
}

// A file the FAT reader refused: a CD-ROM image, a file system or layout
// known by its bytes, a CFI image (which has no magic), or nothing known.
ImageOpening AfterFatRefusal(const std::string& open_path, int keep_fd,
                             const std::vector<std::uint8_t>& head, std::uint64_t bytes,
                             const std::string& shown_name, int partition,
                             const std::string& fat_reason) {
  if (LooksLikeIso9660(head)) {
    ImageOpening opening;
    opening.drive = OpenIsoDrive(open_path, shown_name, bytes, keep_fd, opening.reason);
    return opening;
  }
  if (keep_fd >= 0)
    close(keep_fd);
  if (std::string known = RefusalAfterFat(head); !known.empty())
    return Refused(known);
  if (bytes <= kLargestCfiBytes && LooksLikeCfi(WholeFile(open_path, bytes))) {
    std::string reason;
    if (std::unique_ptr<SectorSource> source = OpenLibdskImage(open_path, "cfi", "CFI", reason)) {
      ImageOpening opening = FatDrive(std::move(source), shown_name, partition, reason);
      if (opening.drive)
        return opening;
    } else if (reason.starts_with("a damaged CFI image")) {
      // Its tracks chain as a CFI image's do and libdsk failed on them.
      return Refused(reason);
    }
  }
  return Refused("not a FAT disk image (" + fat_reason + ")");
}

std::vector<std::uint8_t> ReadHead(SectorSource& source) {
  std::vector<std::uint8_t> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(kImageHeadBytes, source.Bytes())));
  source.Read(0, head.data(), head.size());
  return head;
}

std::map<std::pair<std::string, int>, std::unique_ptr<Drive>>& OpenedImages() {
  static std::map<std::pair<std::string, int>, std::unique_ptr<Drive>> opened;
  return opened;
}

}  // namespace

ImageOpening OpenImageFile(const std::string& path, int partition) {
  std::string reason;
  std::unique_ptr<SectorSource> raw = OpenRawImageFile(path, reason);
  if (!raw)
    return Refused("not a FAT disk image (" + reason + ")");
  const std::vector<std::uint8_t> head = ReadHead(*raw);
  const std::uint64_t bytes = raw->Bytes();
  const ImageKind kind = DetectImageKind(head, bytes);
  switch (kind.format) {
    case ImageFormat::Refused:
      return Refused(kind.refusal);
    case ImageFormat::Libdsk:
      raw.reset();
      return SectorImageDrive(path, kind, path, partition);
    case ImageFormat::Archive:
      raw.reset();
      return OpenFirstArchiveImage(path, kind.name, partition);
    case ImageFormat::Raw:
      break;
  }
  ImageOpening opening = FatDrive(std::move(raw), path, partition, reason);
  if (opening.drive)
    return opening;
  return AfterFatRefusal(path, -1, head, bytes, path, partition, reason);
}

ImageOpening OpenImageData(ImageData data, const std::string& shown_name, int partition) {
  const ImageKind kind = DetectImageKind(data.head, data.bytes);
  const std::string open_path = data.fd >= 0 ? DescriptorPath(data.fd) : "";
  if (kind.format == ImageFormat::Libdsk && data.fd >= 0) {
    ImageOpening opening = SectorImageDrive(open_path, kind, shown_name, partition);
    close(data.fd);
    return opening;
  }
  if (kind.format != ImageFormat::Raw) {
    if (data.fd >= 0)
      close(data.fd);
    return Refused(kind.format == ImageFormat::Refused ? kind.refusal
                                                       : "a " + kind.name + " file, not an image");
  }
  std::unique_ptr<SectorSource> source;
  int keep_fd = -1;
  if (data.fd >= 0) {
    // The descriptor stays with the source; a CD-ROM image gets one of its own.
    keep_fd = dup(data.fd);
    source = MakeFileSource(data.fd, data.bytes, "raw");
  } else {
    source = MakeMemorySource(std::move(data.memory), {}, 512, "raw");
  }
  std::string reason;
  ImageOpening opening = FatDrive(std::move(source), shown_name, partition, reason);
  if (opening.drive) {
    if (keep_fd >= 0)
      close(keep_fd);
    if (!data.damage.empty())
      static_cast<ImageDrive&>(*opening.drive).AddDamage(data.damage);
    return opening;
  }
  return AfterFatRefusal(keep_fd >= 0 ? DescriptorPath(keep_fd) : "", keep_fd, data.head,
                         data.bytes, shown_name, partition, reason);
}

void KeepOpenedImage(const std::string& path, int partition, std::unique_ptr<Drive> drive) {
  OpenedImages()[{path, partition}] = std::move(drive);
}

std::unique_ptr<Drive> TakeOpenedImage(const std::string& path, int partition) {
  auto& opened = OpenedImages();
  const auto found = opened.find({path, partition});
  if (found == opened.end())
    return nullptr;
  std::unique_ptr<Drive> drive = std::move(found->second);
  opened.erase(found);
  return drive;
}

std::unique_ptr<Drive> OpenImageDrive(const std::string& path, int partition, std::string& reason) {
  ImageOpening opening = OpenImageFile(path, partition);
  reason = opening.reason;
  return std::move(opening.drive);
}

}  // namespace platform
