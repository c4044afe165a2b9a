// Image files told apart by their bytes.
#include "platform/images/image_kinds.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view kConvertFlux = "; convert it to a sector image first";
constexpr std::string_view kConvertVirtual =
    "; convert it to a raw image first (qemu-img convert -O raw)";

bool HasAt(std::span<const std::uint8_t> head, std::size_t offset, std::string_view magic) {
  if (offset > head.size() || magic.size() > head.size() - offset)
    return false;
  return std::string_view(reinterpret_cast<const char*>(head.data()) + offset, magic.size()) ==
         magic;
}

bool Contains(std::span<const std::uint8_t> head, std::size_t limit, std::string_view text) {
  const std::string_view start(reinterpret_cast<const char*>(head.data()),
                               std::min(limit, head.size()));
  return start.find(text) != std::string_view::npos;
}

struct Magic {
  std::string_view bytes;
  ImageFormat format;
  const char* name;
  const char* driver_or_refusal;
};

// Formats known by the bytes they start with. A FAT boot sector starts
// with a jump (EBh or E9h), so none of these is taken for one.
const Magic kMagics[] = {
    {"IMD ", ImageFormat::Libdsk, "ImageDisk", "imd"},
    {std::string_view("TD\0", 3), ImageFormat::Libdsk, "TeleDisk", "tele"},
    {std::string_view("td\0", 3), ImageFormat::Libdsk, "TeleDisk", "tele"},
    {"CQ\x14", ImageFormat::Libdsk, "CopyQM", "copyqm"},
    {"ACT Apricot disk image\x1A\x04", ImageFormat::Libdsk, "APRIDISK", "apridisk"},
    {"LBS\x01", ImageFormat::Libdsk, "LibDsk block store", "ldbs"},
    {"MV - CPC", ImageFormat::Libdsk, "CPCEMU DSK", "dsk"},
    {"EXTENDED CPC DSK", ImageFormat::Libdsk, "extended DSK", "edsk"},
    {"QRST", ImageFormat::Libdsk, "Quick Release Sector Transfer", "qrst"},
    {"PK\x03\x04", ImageFormat::Archive, "zip", ""},
    {"PK\x05\x06", ImageFormat::Archive, "zip", ""},
    {"7z\xBC\xAF\x27\x1C", ImageFormat::Archive, "7z", ""},
    {"\x1F\x8B\x08", ImageFormat::Archive, "gzip", ""},
    {std::string_view("\xFD"
                      "7zXZ\0",
                      6),
     ImageFormat::Archive, "xz", ""},
    {"BZh", ImageFormat::Archive, "bzip2", ""},
    {"HXCPICFE", ImageFormat::Refused, "HFE", "an HFE flux image (HxC Floppy Emulator)"},
    {"HXCHFEV3", ImageFormat::Refused, "HFE", "an HFE flux image (HxC Floppy Emulator)"},
    {"SCP", ImageFormat::Refused, "SCP", "a SuperCard Pro flux image"},
    {"86BF", ImageFormat::Refused, "86F", "an 86F surface image (86Box)"},
    {"WOZ1", ImageFormat::Refused, "WOZ", "a WOZ flux image (Apple II)"},
    {"WOZ2", ImageFormat::Refused, "WOZ", "a WOZ flux image (Apple II)"},
    {"QFI\xFB", ImageFormat::Refused, "qcow", "a QEMU qcow disk image"},
    {"KDMV", ImageFormat::Refused, "VMDK", "a VMware VMDK disk image"},
    {"conectix", ImageFormat::Refused, "VHD", "a Virtual PC VHD disk image"},
};

bool IsFluxRefusal(std::string_view name) {
  return name == "HFE" || name == "SCP" || name == "86F" || name == "WOZ";
}

ImageKind Refusal(ImageFormat format, std::string name, std::string refusal) {
  ImageKind kind;
  kind.format = format;
  kind.name = std::move(name);
  kind.refusal = std::move(refusal);
  return kind;
}

// The kind a magic at the start of head tells; Unknown when there is none.
ImageKind KindByMagic(std::span<const std::uint8_t> head) {
  for (const Magic& magic : kMagics) {
    if (!HasAt(head, 0, magic.bytes))
      continue;
    ImageKind kind;
    kind.format = magic.format;
    kind.name = magic.name;
    if (magic.format == ImageFormat::Libdsk)
      kind.libdsk_driver = magic.driver_or_refusal;
    if (magic.format == ImageFormat::Refused)
      kind.refusal = std::string(magic.driver_or_refusal) +
                     std::string(IsFluxRefusal(magic.name) ? kConvertFlux : kConvertVirtual);
    return kind;
  }
  // A KryoFlux stream starts with an out-of-band block of information.
  if (HasAt(head, 0, "\x0D\x04") &&
      (Contains(head, 512, "KryoFlux") || Contains(head, 512, "host_date")))
    return Refusal(ImageFormat::Refused, "KryoFlux",
                   "a KryoFlux stream file" + std::string(kConvertFlux));
  if (HasAt(head, 0, "<<< ") && Contains(head, 64, "VirtualBox Disk Image"))
    return Refusal(ImageFormat::Refused, "VDI",
                   "a VirtualBox VDI disk image" + std::string(kConvertVirtual));
  return {};
}

// What a disk of another file system or layout is, by its marks; "" when none.
std::string OtherFileSystem(std::span<const std::uint8_t> head) {
  if (HasAt(head, 512, "EFI PART"))
    return "a GPT-partitioned disk, which DOS cannot read; copy its FAT partition out to an "
           "image of its own";
  if (HasAt(head, 3, "NTFS    "))
    return "an NTFS volume, not FAT";
  if (HasAt(head, 3, "EXFAT   "))
    return "an exFAT volume, not FAT";
  if (HasAt(head, 0x438, "\x53\xEF"))
    return "an ext2/3/4 file system, not FAT; mount it and map the directory with --drive "
           "X=DIR";
  return "";
}

// Whether the file read through read, of file_bytes, is tracks of a 16-bit
// length and as many bytes, ending with the file.
bool FramedAsCfi(const ImageByteReader& read, std::uint64_t file_bytes) {
  constexpr std::uint64_t kLargestCfiBytes = 4 * 1024 * 1024;
  constexpr std::size_t kMostTracks = 2 * 86;
  if (file_bytes > kLargestCfiBytes)
    return false;
  std::uint64_t at = 0;
  std::size_t tracks = 0;
  while (at + 2 <= file_bytes && tracks <= kMostTracks) {
    std::uint8_t length[2];
    if (!read(at, length, sizeof length))
      return false;
    const unsigned track_bytes = length[0] | length[1] << 8;
    if (track_bytes == 0)
      return false;
    at += 2 + track_bytes;
    ++tracks;
  }
  return at == file_bytes && tracks > 0 && tracks <= kMostTracks;
}

}  // namespace

ImageKind TellImageKind(std::span<const std::uint8_t> head, std::uint64_t file_bytes,
                        const ImageByteReader& read) {
  if (file_bytes == 0)
    return Refusal(ImageFormat::Refused, "empty", "an empty file, not a disk image");
  if (ImageKind kind = KindByMagic(head); kind.format != ImageFormat::Unknown)
    return kind;
  ImageKind kind;
  kind.name = "raw";
  kind.fat_start = ProbeFatDiskStart(head, file_bytes);
  if (kind.fat_start != FatDiskStart::None) {
    kind.format = ImageFormat::Fat;
  } else if (HasAt(head, 0x8001, "CD001")) {
    kind.format = ImageFormat::Iso9660;
  } else if (std::string other = OtherFileSystem(head); !other.empty()) {
    kind.format = ImageFormat::OtherFileSystem;
    kind.refusal = std::move(other);
  } else if (read && FramedAsCfi(read, file_bytes)) {
    kind.format = ImageFormat::Cfi;
    kind.name = "CFI";
    kind.libdsk_driver = "cfi";
  }
  return kind;
}

bool IsFloppyImageSize(std::uint64_t bytes) {
  constexpr std::uint64_t kFloppyKilobytes[] = {160, 180, 320, 360, 720, 1200, 1440, 1680, 1722, 2880};
  return std::find(std::begin(kFloppyKilobytes), std::end(kFloppyKilobytes), bytes / 1024) !=
             std::end(kFloppyKilobytes) &&
         bytes % 1024 == 0;
}

FileKind FileKindOf(const ImageKind& kind, std::uint64_t file_bytes) {
  switch (kind.format) {
    case ImageFormat::Archive:
      return FileKind::Archive;
    case ImageFormat::Refused:
      return kind.name == "empty" ? FileKind::Other : FileKind::DiskImage;
    case ImageFormat::Unknown:
      return IsFloppyImageSize(file_bytes) ? FileKind::DiskImage : FileKind::Other;
    case ImageFormat::Fat:
    case ImageFormat::Libdsk:
    case ImageFormat::Cfi:
    case ImageFormat::Iso9660:
    case ImageFormat::OtherFileSystem:
      return FileKind::DiskImage;
  }
  return FileKind::Other;
}

}  // namespace platform
