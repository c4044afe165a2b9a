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

// A Fat or Unknown kind: the FAT reader's volume, or its reason there is none.
ImageOpening RawFatDrive(std::unique_ptr<SectorSource> source, const std::string& shown_name,
                         int partition) {
  std::string reason;
  ImageOpening opening = FatDrive(std::move(source), shown_name, partition, reason);
  if (!opening.drive)
    opening.reason = "not a FAT disk image (" + reason + ")";
  return opening;
}

// A Libdsk kind: the FAT volume on the sectors libdsk reads.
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

// A Cfi kind: its FAT volume through libdsk. Framing alone is weak
// evidence, so a file libdsk does not take for a damaged CFI image and
// that holds no FAT volume there is refused as the FAT reader refuses it.
ImageOpening CfiDrive(const std::string& open_path, std::unique_ptr<SectorSource> raw,
                      const ImageKind& kind, const std::string& shown_name, int partition) {
  std::string reason;
  if (std::unique_ptr<SectorSource> source =
          OpenLibdskImage(open_path, kind.libdsk_driver, kind.name, reason)) {
    ImageOpening opening = FatDrive(std::move(source), shown_name, partition, reason);
    if (opening.drive)
      return opening;
  } else if (reason.starts_with("a damaged CFI image")) {
    return Refused(reason);
  }
  return RawFatDrive(std::move(raw), shown_name, partition);
}

ImageOpening IsoDrive(const std::string& open_path, const std::string& shown_name,
                      std::uint64_t bytes, int keep_fd) {
  ImageOpening opening;
  opening.drive = OpenIsoDrive(open_path, shown_name, bytes, keep_fd, opening.reason);
  return opening;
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
  const ImageByteReader read = [&raw](std::uint64_t offset, std::uint8_t* buffer,
                                      std::size_t size) {
    return offset + size <= raw->Bytes() && raw->Read(offset, buffer, size).state == SectorState::Good;
  };
  const ImageKind kind = TellImageKind(head, bytes, read);
  switch (kind.format) {
    case ImageFormat::Refused:
    case ImageFormat::OtherFileSystem:
      return Refused(kind.refusal);
    case ImageFormat::Libdsk:
      raw.reset();
      return SectorImageDrive(path, kind, path, partition);
    case ImageFormat::Cfi:
      return CfiDrive(path, std::move(raw), kind, path, partition);
    case ImageFormat::Iso9660:
      raw.reset();
      return IsoDrive(path, path, bytes, -1);
    case ImageFormat::Archive:
      raw.reset();
      return OpenFirstArchiveImage(path, kind.name, partition);
    case ImageFormat::Fat:
    case ImageFormat::Unknown:
      break;
  }
  return RawFatDrive(std::move(raw), path, partition);
}

ImageOpening OpenImageData(ImageData data, const std::string& shown_name, int partition) {
  // Told as the archive's listing told it: a member has no CFI framing read.
  const ImageKind kind = TellImageKind(data.head, data.bytes);
  if (kind.format == ImageFormat::Libdsk && data.fd >= 0) {
    ImageOpening opening = SectorImageDrive(DescriptorPath(data.fd), kind, shown_name, partition);
    close(data.fd);
    return opening;
  }
  if (kind.format == ImageFormat::Iso9660 && data.fd >= 0)
    return IsoDrive(DescriptorPath(data.fd), shown_name, data.bytes, data.fd);
  if (kind.format != ImageFormat::Fat && kind.format != ImageFormat::Unknown) {
    if (data.fd >= 0)
      close(data.fd);
    const bool refused =
        kind.format == ImageFormat::Refused || kind.format == ImageFormat::OtherFileSystem;
    return Refused(refused ? kind.refusal : "a " + kind.name + " file, not an image");
  }
  std::unique_ptr<SectorSource> source =
      data.fd >= 0 ? MakeFileSource(data.fd, data.bytes, "raw")
                   : MakeMemorySource(std::move(data.memory), {}, 512, "raw");
  ImageOpening opening = RawFatDrive(std::move(source), shown_name, partition);
  if (opening.drive && !data.damage.empty())
    static_cast<ImageDrive&>(*opening.drive).AddDamage(data.damage);
  return opening;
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
