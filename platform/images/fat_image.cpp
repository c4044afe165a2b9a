/*
 * The FAT image reader. Offsets are 64-bit byte offsets from the start of
 * the image file; the volume is the byte range [volume_start, volume_end)
 * of the file (the whole file, or one MBR partition clipped to the file),
 * and every read is checked against that range before it is made. Cluster
 * numbers that the FAT maps run from 2 to max_cluster_.
 */
#include "platform/images/fat_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "platform/text/cp437.h"

namespace platform {

namespace {

constexpr std::uint64_t kSectorBytes = 512;  // the boot sector and the MBR
constexpr std::size_t kEntryBytes = 32;
constexpr std::size_t kMaxDirectoryEntries = 65536;  // DOS counts a search's entries in 16 bits
constexpr std::uint64_t kLargeReadBytes = 64 * 1024;
constexpr std::uint32_t kFat32MaxClusters = 0x0FFFFFF5;  // clusters 2 to 0FFFFFF6h
constexpr std::uint64_t kLargestFloppyBytes = 2880 * 1024;

constexpr std::uint8_t kAttrVolume = 0x08;
constexpr std::uint8_t kAttrLongNameMask = 0x3F;
constexpr std::uint8_t kAttrLongName = 0x0F;

std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool IsPowerOfTwo(std::uint32_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

std::string Hex2(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// Reads size bytes at offset; false when a sector is not good or lies
// beyond the source.
bool ReadAt(SectorSource& source, std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
  if (offset > source.Bytes() || size > source.Bytes() - offset)
    return false;
  return source.Read(offset, buffer, size).state == SectorState::Good;
}

// Where the parts of a volume lie, from its boot sector (or media byte).
struct Layout {
  std::uint32_t bytes_per_sector = 0;
  std::uint32_t sectors_per_cluster = 0;
  std::uint64_t fat_sector = 0;   // the first sector of the FAT in use
  std::uint64_t root_sector = 0;  // the fixed root region of FAT12 and FAT16
  std::uint32_t root_entries = 0;
  std::uint64_t data_sector = 0;
  std::uint32_t cluster_count = 0;  // clipped to what the FAT can map
  std::uint32_t root_cluster = 0;   // FAT32
  int fat_bits = 0;
  std::string bpb_label;  // empty unless the extended boot signature is there
  std::string oem_name;   // empty without a BPB
  std::optional<std::uint32_t> serial;
  std::uint64_t total_sectors = 0;
  std::uint64_t fat_region_bytes = 0;  // one FAT as the BPB sizes it
  std::uint64_t first_fat_sector = 0;  // the first of the copies
  std::uint32_t fat_count = 1;
  bool fats_mirrored = true;           // FAT32 can keep its copies apart
  int partition = 0;                   // the MBR entry the volume is, 0 for none
};

// The BPB of the boot sector at sector, or the reason it is impossible.
std::string ParseBpb(const std::uint8_t* sector, Layout& layout) {
  const std::uint32_t bytes_per_sector = Le16(sector + 0x0B);
  if (bytes_per_sector < 512 || bytes_per_sector > 4096 || !IsPowerOfTwo(bytes_per_sector))
    return "impossible BPB: " + std::to_string(bytes_per_sector) + " bytes per sector";
  const std::uint32_t sectors_per_cluster = sector[0x0D];
  if (!IsPowerOfTwo(sectors_per_cluster))
    return "impossible BPB: " + std::to_string(sectors_per_cluster) + " sectors per cluster";
  const std::uint32_t reserved_sectors = Le16(sector + 0x0E);
  if (reserved_sectors == 0)
    return "impossible BPB: no reserved sectors";
  const std::uint32_t fat_count = sector[0x10];
  if (fat_count == 0)
    return "impossible BPB: no FATs";
  const std::uint8_t media = sector[0x15];
  if (media != 0xF0 && media < 0xF8)
    return "impossible BPB: media byte " + Hex2(media) + "h";
  const std::uint32_t root_entries = Le16(sector + 0x11);
  const std::uint64_t total_sectors =
      Le16(sector + 0x13) != 0 ? Le16(sector + 0x13) : Le32(sector + 0x20);
  if (total_sectors == 0)
    return "impossible BPB: no sectors";
  // A FAT32 boot sector leaves the 16-bit FAT size 0 and gives it in 32 bits.
  const bool fat32_bpb = Le16(sector + 0x16) == 0;
  const std::uint64_t fat_sectors = fat32_bpb ? Le32(sector + 0x24) : Le16(sector + 0x16);
  if (fat_sectors == 0)
    return "impossible BPB: FAT of 0 sectors";
  if (!fat32_bpb && root_entries == 0)
    return "impossible BPB: no root directory";

  const std::uint64_t root_sectors =
      (root_entries * kEntryBytes + bytes_per_sector - 1) / bytes_per_sector;
  const std::uint64_t root_sector = reserved_sectors + fat_count * fat_sectors;
  const std::uint64_t data_sector = root_sector + root_sectors;
  const std::uint64_t clusters =
      data_sector < total_sectors ? (total_sectors - data_sector) / sectors_per_cluster : 0;
  if (clusters == 0)
    return "impossible BPB: no data clusters";
  int fat_bits = 32;
  if (!fat32_bpb) {
    if (clusters >= 65525)
      return "impossible BPB: too many clusters for FAT16";
    fat_bits = clusters < 4085 ? 12 : 16;
  }
  const std::uint64_t fat_entries = fat_sectors * bytes_per_sector * 8 / fat_bits;
  if (fat_entries < 3)
    return "impossible BPB: FAT too small";
  const std::uint64_t mapped = std::min<std::uint64_t>(
      {clusters, fat_entries - 2, fat_bits == 32 ? kFat32MaxClusters : clusters});

  // With mirroring off (bit 7), FAT32's flags name the FAT in use.
  const std::uint16_t fat32_flags = fat32_bpb ? Le16(sector + 0x28) : 0;
  std::uint32_t active_fat = 0;
  if ((fat32_flags & 0x80) != 0 && (fat32_flags & 0x0Fu) < fat_count)
    active_fat = fat32_flags & 0x0F;

  layout = Layout{};
  layout.bytes_per_sector = bytes_per_sector;
  layout.sectors_per_cluster = sectors_per_cluster;
  layout.fat_sector = reserved_sectors + active_fat * fat_sectors;
  layout.root_sector = root_sector;
  layout.root_entries = fat32_bpb ? 0 : root_entries;
  layout.data_sector = data_sector;
  layout.cluster_count = static_cast<std::uint32_t>(mapped);
  layout.fat_bits = fat_bits;
  layout.root_cluster = fat32_bpb ? Le32(sector + 0x2C) & 0x0FFFFFFF : 0;
  if (fat32_bpb && (layout.root_cluster < 2 || layout.root_cluster > mapped + 1))
    return "impossible BPB: root cluster " + std::to_string(layout.root_cluster);

  layout.total_sectors = total_sectors;
  layout.fat_region_bytes = fat_sectors * bytes_per_sector;
  layout.first_fat_sector = reserved_sectors;
  layout.fat_count = fat_count;
  layout.fats_mirrored = (fat32_flags & 0x80) == 0;
  layout.oem_name.assign(reinterpret_cast<const char*>(sector + 3), 8);
  const std::size_t signature_at = fat32_bpb ? 0x42 : 0x26;
  if (sector[signature_at] == 0x29) {
    layout.serial = Le32(sector + signature_at + 1);
    layout.bpb_label.assign(reinterpret_cast<const char*>(sector + signature_at + 5), 11);
  }
  return "";
}

// The oldest floppies have no BPB; the media byte that starts their FAT, in
// sector 1, tells their format.
struct OldFloppy {
  std::uint8_t media;
  std::uint64_t image_bytes;
  std::uint32_t sectors_per_cluster;
  std::uint32_t root_entries;
  std::uint32_t fat_sectors;
};
constexpr OldFloppy kOldFloppies[] = {
    {0xFE, 160 * 1024, 1, 64, 1},
    {0xFC, 180 * 1024, 1, 64, 2},
    {0xFF, 320 * 1024, 2, 112, 1},
    {0xFD, 360 * 1024, 2, 112, 2},
};

bool OldFloppyLayout(SectorSource& source, std::uint64_t image_bytes, Layout& layout) {
  std::uint8_t fat_start[3];
  if (!ReadAt(source, kSectorBytes, fat_start, sizeof fat_start) || fat_start[1] != 0xFF ||
      fat_start[2] != 0xFF)
    return false;
  for (const OldFloppy& floppy : kOldFloppies) {
    if (floppy.media != fat_start[0] || floppy.image_bytes != image_bytes)
      continue;
    const std::uint64_t total_sectors = floppy.image_bytes / kSectorBytes;
    layout = Layout{};
    layout.bytes_per_sector = kSectorBytes;
    layout.sectors_per_cluster = floppy.sectors_per_cluster;
    layout.fat_sector = 1;
    layout.first_fat_sector = 1;
    layout.fat_count = 2;
    layout.fat_region_bytes = floppy.fat_sectors * kSectorBytes;
    layout.root_sector = 1 + 2 * floppy.fat_sectors;
    layout.root_entries = floppy.root_entries;
    layout.data_sector = layout.root_sector + floppy.root_entries * kEntryBytes / kSectorBytes;
    layout.cluster_count = static_cast<std::uint32_t>((total_sectors - layout.data_sector) /
                                                      floppy.sectors_per_cluster);
    layout.fat_bits = 12;
    layout.total_sectors = total_sectors;
    return true;
  }
  return false;
}

bool IsFatPartitionType(std::uint8_t type) {
  switch (type & ~0x10) {  // 10h marks the hidden forms
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E:
      return true;
    default:
      return false;
  }
}

// An MBR: four entries whose status bytes are 00h or 80h, at least one in
// use, none in use starting at sector 0 (mformat writes such an entry into
// a floppy's boot sector, naming the floppy itself).
bool LooksLikeMbr(const std::uint8_t* sector) {
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* entry = sector + 0x1BE + 16 * i;
    if (entry[0] != 0x00 && entry[0] != 0x80)
      return false;
    if (entry[4] != 0 && Le32(entry + 8) == 0)
      return false;
    any = any || entry[4] != 0;
  }
  return any;
}

// kFatDamage: the FAT's own sector could not be read.
enum class Link { kNext, kEnd, kDamage, kFatDamage };
enum class Chunk { kMore, kEnded, kDamage };

constexpr std::size_t kMaxLongNameSlots = 20;  // 255 characters, 13 to a slot

bool IsLongNameSlot(const std::uint8_t* slot) {
  return (slot[11] & kAttrLongNameMask) == kAttrLongName;
}

// The fields of a stored entry, its name byte for byte.
FatDirEntry DecodeEntry(const std::uint8_t* raw, int fat_bits) {
  FatDirEntry entry;
  std::memcpy(entry.name.data(), raw, entry.name.size());
  entry.attr = raw[11];
  entry.time = Le16(raw + 0x16);
  entry.date = Le16(raw + 0x18);
  entry.first_cluster = Le16(raw + 0x1A);
  if (fat_bits == 32)
    entry.first_cluster =
        (entry.first_cluster | static_cast<std::uint32_t>(Le16(raw + 0x14)) << 16) & 0x0FFFFFFF;
  entry.size = Le32(raw + 0x1C);
  entry.name_case = raw[0x0C] & (kLowerCaseBase | kLowerCaseExtension);
  return entry;
}

// The checksum of an 8.3 name that its long-name entries carry.
std::uint8_t ShortNameChecksum(const std::uint8_t* name) {
  std::uint8_t sum = 0;
  for (int i = 0; i < 11; ++i)
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  return sum;
}

// Appends the 13 UTF-16 units a long-name slot holds.
void AppendNameUnits(const std::uint8_t* slot, std::u16string& units) {
  static constexpr int kOffsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (const int at : kOffsets)
    units.push_back(static_cast<char16_t>(Le16(slot + at)));
}

// The UTF-8 text of units up to the first 0000h; a lone surrogate and a
// control character become U+FFFD.
std::string LongNameText(const std::u16string& units) {
  std::string text;
  for (std::size_t i = 0; i < units.size() && units[i] != 0; ++i) {
    char32_t code = units[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if ((code >= 0xD800 && code <= 0xDFFF) || code < 0x20 || code == 0x7F) {
      code = 0xFFFD;
    }
    AppendUtf8(text, code);
  }
  return text;
}

// A byte an 8.3 name can start with (05h stands for E5h).
bool CanStartShortName(std::uint8_t byte) {
  if (byte == 0x05)
    return true;
  if (byte <= 0x20 || byte == 0x7F || byte == 0xE5 || (byte >= 'a' && byte <= 'z'))
    return false;
  return std::strchr("\"*+,./:;<=>?[\\]|", byte) == nullptr;
}

// Takes the 32-byte slots of a directory in disk order, up to the first 00h.
class SlotVisitor {
 public:
  virtual void Take(const std::uint8_t* slot) = 0;

 protected:
  ~SlotVisitor() = default;
};

// The live entries, as a directory search sees them.
class LiveEntries final : public SlotVisitor {
 public:
  LiveEntries(int fat_bits, std::vector<FatDirEntry>& entries)
      : fat_bits_(fat_bits), entries_(entries) {}
  void Take(const std::uint8_t* raw) override {
    if (raw[0] == 0xE5 || IsLongNameSlot(raw))
      return;
    FatDirEntry& entry = entries_.emplace_back(DecodeEntry(raw, fat_bits_));
    if (raw[0] == 0x05)
      entry.name[0] = static_cast<char>(0xE5);
  }

 private:
  int fat_bits_;
  std::vector<FatDirEntry>& entries_;
};

// Every entry, live and deleted, with the long name its slots before it give.
class EntryRecords final : public SlotVisitor {
 public:
  EntryRecords(int fat_bits, std::vector<FatDirRecord>& records)
      : fat_bits_(fat_bits), records_(records) {}
  void Take(const std::uint8_t* raw) override {
    if (IsLongNameSlot(raw)) {
      if (pending_.size() == kMaxLongNameSlots)
        pending_.erase(pending_.begin());
      std::memcpy(pending_.emplace_back().data(), raw, kEntryBytes);
      return;
    }
    FatDirRecord& record = records_.emplace_back();
    record.entry = DecodeEntry(raw, fat_bits_);
    record.deleted = raw[0] == 0xE5;
    if (raw[0] == 0x05)
      record.entry.name[0] = static_cast<char>(0xE5);
    record.long_name = record.deleted ? DeletedLongName(raw) : LiveLongName(raw);
    pending_.clear();
  }

 private:
  // The slots just before a live entry: ordinals 1, 2 ... up to the one
  // marked last (40h), each with the entry's checksum.
  std::string LiveLongName(const std::uint8_t* raw) const {
    const std::uint8_t sum = ShortNameChecksum(raw);
    std::u16string units;
    int ordinal = 1;
    for (auto slot = pending_.rbegin(); slot != pending_.rend(); ++slot, ++ordinal) {
      const std::uint8_t order = (*slot)[0];
      if (order == 0xE5 || (order & 0x1F) != ordinal || (*slot)[13] != sum)
        return "";
      AppendNameUnits(slot->data(), units);
      if ((order & 0x40) != 0)
        return LongNameText(units);
    }
    return "";
  }

  // Deleting overwrote the ordinals and the name's first byte with E5h: the
  // slots are the deleted ones just before, with one checksum, and that
  // checksum must come from a first byte a name can have.
  std::string DeletedLongName(const std::uint8_t* raw) const {
    if (pending_.empty())
      return "";
    const std::uint8_t sum = pending_.back()[13];
    std::array<std::uint8_t, 11> name;
    std::memcpy(name.data(), raw, name.size());
    bool fits = false;
    for (unsigned byte = 0; byte < 256 && !fits; ++byte) {
      name[0] = static_cast<std::uint8_t>(byte);
      fits = ShortNameChecksum(name.data()) == sum && CanStartShortName(name[0]);
    }
    if (!fits)
      return "";
    std::u16string units;
    for (auto slot = pending_.rbegin(); slot != pending_.rend(); ++slot) {
      if ((*slot)[0] != 0xE5 || (*slot)[13] != sum)
        break;
      AppendNameUnits(slot->data(), units);
      if (units.find(u'\0') != std::u16string::npos)
        break;
    }
    return LongNameText(units);
  }

  int fat_bits_;
  std::vector<FatDirRecord>& records_;
  std::vector<std::array<std::uint8_t, kEntryBytes>> pending_;
};

class FatImageFile final : public FatImage {
 public:
  FatImageFile(std::unique_ptr<SectorSource> source, std::uint64_t volume_start,
               std::uint64_t volume_end, const Layout& layout)
      : source_(std::move(source)),
        image_bytes_(source_->Bytes()),
        volume_start_(volume_start),
        volume_end_(volume_end),
        layout_(layout) {
    cluster_bytes_ =
        static_cast<std::uint64_t>(layout.bytes_per_sector) * layout.sectors_per_cluster;
    max_cluster_ = layout.cluster_count + 1;
  }
  FatImageFile(const FatImageFile&) = delete;
  FatImageFile& operator=(const FatImageFile&) = delete;

  // The reason the volume cannot be read, or "" once its FAT and label are in.
  std::string Load();

  int FatBits() const override { return layout_.fat_bits; }
  std::uint32_t ClusterCount() const override { return layout_.cluster_count; }
  std::uint32_t RootCluster() const override { return layout_.root_cluster; }
  std::string Label() const override { return label_; }
  bool ReadDirectory(std::uint32_t first_cluster, std::vector<FatDirEntry>& entries) const override;
  FatBootFields BootFields() const override;
  std::uint64_t ClusterBytes() const override { return cluster_bytes_; }
  std::uint32_t FreeClusters() const override;
  bool ReadDirectoryRecords(std::uint32_t first_cluster,
                            std::vector<FatDirRecord>& records) const override;
  FatFileRead ReadFile(std::uint32_t first_cluster, std::uint32_t size, bool claim,
                       const FatByteSink& sink) override;
  std::string SectorDamage(std::uint32_t first_cluster, std::uint32_t size) const override;
  std::string SourceKind() const override { return source_->Kind(); }
  std::string Damage() const override { return damage_; }

 private:
  // What is wrong with the volume as a whole, for damage_.
  std::string FindDamage() const;
  std::string MissingSectors() const;
  std::string FatCopiesDiffer() const;
  std::uint64_t SectorOffset(std::uint64_t sector) const {
    return volume_start_ + sector * layout_.bytes_per_sector;
  }
  std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return SectorOffset(layout_.data_sector) + (cluster - 2) * cluster_bytes_;
  }
  bool Fits(std::uint64_t offset, std::uint64_t bytes) const {
    return offset <= volume_end_ && bytes <= volume_end_ - offset;
  }
  bool IsDataCluster(std::uint32_t cluster) const {
    return cluster >= 2 && cluster <= max_cluster_;
  }
  std::uint64_t FatBytes() const;
  // The FAT byte at offset from the FAT's start; false when its sector is not good.
  bool FatByte(std::uint64_t offset, std::uint8_t& byte) const;
  // The entry of cluster; false when the FAT's sector holding it is not good.
  bool FatEntry(std::uint32_t cluster, std::uint32_t& value) const;
  Link NextCluster(std::uint32_t cluster, std::uint32_t& next) const;
  std::string LinkDamage(std::uint32_t cluster, std::uint32_t next) const;
  // Marks cluster as used by what is read now; true when it already was.
  bool Claim(std::uint32_t cluster) const;
  Chunk ReadSlots(std::uint64_t offset, std::uint64_t bytes, std::size_t& slots,
                  SlotVisitor& visitor) const;
  bool ReadChain(std::uint32_t first_cluster, SlotVisitor& visitor) const;
  bool ReadSlotsOf(std::uint32_t first_cluster, SlotVisitor& visitor) const;
  // Hands the bytes of count clusters from first (at most bytes of them);
  // the reason when the image ends or cannot be read before.
  std::string HandRun(std::uint32_t first, std::uint32_t count, std::uint64_t bytes,
                      const FatByteSink& sink);

  // A few blocks of the FAT, read as they are needed.
  struct FatBlock {
    std::uint64_t index = UINT64_MAX;
    std::uint64_t last_use = 0;
    std::uint8_t bad_pieces = 0;  // a bit for each 512-byte piece that is not good
    std::array<std::uint8_t, 4096> bytes{};
  };
  static constexpr std::size_t kFatBlocks = 16;

  std::unique_ptr<SectorSource> source_;
  std::uint64_t image_bytes_;
  std::uint64_t volume_start_;
  std::uint64_t volume_end_;
  Layout layout_;
  std::uint64_t cluster_bytes_ = 0;
  std::uint32_t max_cluster_ = 0;
  std::uint64_t fat_offset_ = 0;
  mutable std::array<FatBlock, kFatBlocks> fat_blocks_;
  mutable std::uint64_t fat_clock_ = 0;
  mutable std::size_t fat_last_ = 0;
  std::string label_;
  std::string damage_;
  mutable std::optional<std::uint32_t> free_clusters_;
  // One bit per cluster: used by a file or directory read so far.
  mutable std::vector<bool> claimed_;
  std::vector<std::uint8_t> file_buffer_;
};

std::uint64_t FatImageFile::FatBytes() const {
  const std::uint64_t entries = static_cast<std::uint64_t>(layout_.cluster_count) + 2;
  return layout_.fat_bits == 12 ? (entries * 3 + 1) / 2 : entries * (layout_.fat_bits / 8);
}

std::string FatImageFile::Load() {
  fat_offset_ = SectorOffset(layout_.fat_sector);
  if (layout_.fat_region_bytes > image_bytes_)
    return "its FAT of " + std::to_string(layout_.fat_region_bytes) +
           " bytes is larger than the image";
  if (!Fits(fat_offset_, FatBytes()))
    return "FAT beyond the end of the image";
  const bool root_fits =
      layout_.fat_bits == 32
          ? Fits(ClusterOffset(layout_.root_cluster), cluster_bytes_)
          : Fits(SectorOffset(layout_.root_sector), layout_.root_entries * kEntryBytes);
  if (!root_fits)
    return "truncated before its root directory";

  std::vector<FatDirEntry> root;
  ReadDirectory(0, root);
  for (const FatDirEntry& entry : root) {
    if ((entry.attr & kAttrVolume) != 0) {
      label_.assign(entry.name.data(), entry.name.size());
      break;
    }
  }
  label_.erase(label_.find_last_not_of(' ') + 1);
  damage_ = FindDamage();
  return "";
}

std::string FatImageFile::FindDamage() const {
  std::string damage;
  const auto add = [&](const std::string& part) {
    if (!part.empty())
      damage += (damage.empty() ? "" : "; ") + part;
  };
  const std::uint64_t claimed = layout_.total_sectors * layout_.bytes_per_sector;
  add(source_->FileDamage());
  if (volume_end_ == image_bytes_ && volume_end_ - volume_start_ < claimed)
    add(ShortImageDamage(volume_end_ - volume_start_, claimed));
  add(MissingSectors());
  add(FatCopiesDiffer());
  return damage;
}

std::string FatImageFile::MissingSectors() const {
  if (!source_->HasDamage())
    return "";
  const std::uint64_t sector_bytes = source_->SectorBytes();
  std::uint64_t missing = 0;
  std::uint64_t first = 0;
  std::uint64_t offset = volume_start_;
  while (offset < volume_end_) {
    const std::optional<SourceRead> found = source_->DamageIn(offset, volume_end_ - offset);
    if (!found)
      break;
    if (found->state == SectorState::Missing && missing++ == 0)
      first = found->sector;
    offset = (found->sector + 1) * sector_bytes;
  }
  if (missing == 0)
    return "";
  const std::uint64_t sectors = (volume_end_ - volume_start_) / sector_bytes;
  return std::to_string(missing) + " of its " + std::to_string(sectors) +
         " sectors are missing from the image, from sector " + std::to_string(first) + " on";
}

std::string FatImageFile::FatCopiesDiffer() const {
  // Beyond this the copies are left uncompared, so a huge FAT costs no time.
  constexpr std::uint64_t kMostComparedBytes = 16 * 1024 * 1024;
  if (layout_.fat_count < 2 || !layout_.fats_mirrored)
    return "";
  const std::uint64_t bytes = std::min(FatBytes(), kMostComparedBytes);
  const std::uint64_t first = SectorOffset(layout_.first_fat_sector);
  const std::uint64_t second = first + layout_.fat_region_bytes;
  if (!Fits(second, bytes))
    return "";
  // Entries 0 and 1 hold the media byte and flags, not clusters.
  const std::uint64_t entry_bytes = layout_.fat_bits == 12 ? 3 : 2 * (layout_.fat_bits / 8);
  std::vector<std::uint8_t> one(std::min(bytes, kLargeReadBytes));
  std::vector<std::uint8_t> two(one.size());
  for (std::uint64_t at = 0; at < bytes; at += one.size()) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(one.size(), bytes - at));
    if (source_->Read(first + at, one.data(), size).state != SectorState::Good ||
        source_->Read(second + at, two.data(), size).state != SectorState::Good)
      return "";
    for (std::size_t i = 0; i < size; ++i) {
      if (one[i] == two[i] || at + i < entry_bytes)
        continue;
      const std::uint64_t cluster = (at + i) * 8 / static_cast<std::uint64_t>(layout_.fat_bits);
      return "its FAT copies differ from cluster " + std::to_string(cluster) + " on; FAT " +
             std::to_string((layout_.fat_sector - layout_.first_fat_sector) /
                                (layout_.fat_region_bytes / layout_.bytes_per_sector) +
                            1) +
             " is read";
    }
  }
  return "";
}

FatBootFields FatImageFile::BootFields() const {
  FatBootFields fields;
  fields.oem_name = layout_.oem_name;
  if (layout_.serial) {
    fields.boot_label = layout_.bpb_label;
    fields.serial = layout_.serial;
  }
  fields.volume_bytes = layout_.total_sectors * layout_.bytes_per_sector;
  fields.partition = layout_.partition;
  fields.image_bytes = image_bytes_;
  return fields;
}

bool FatImageFile::FatByte(std::uint64_t offset, std::uint8_t& byte) const {
  const std::uint64_t index = offset / sizeof(FatBlock::bytes);
  if (fat_blocks_[fat_last_].index != index) {
    std::size_t slot = 0;
    while (slot < kFatBlocks && fat_blocks_[slot].index != index)
      ++slot;
    if (slot == kFatBlocks) {
      // The block used least recently gives way.
      slot = 0;
      for (std::size_t i = 1; i < kFatBlocks; ++i) {
        if (fat_blocks_[i].last_use < fat_blocks_[slot].last_use)
          slot = i;
      }
      FatBlock& block = fat_blocks_[slot];
      block.index = index;
      block.bad_pieces = 0;
      const std::uint64_t start = index * sizeof(block.bytes);
      const std::uint64_t bytes = std::min<std::uint64_t>(sizeof(block.bytes), FatBytes() - start);
      if (!ReadAt(*source_, fat_offset_ + start, block.bytes.data(), bytes)) {
        for (std::uint64_t piece = 0; piece * kSectorBytes < bytes; ++piece) {
          const std::uint64_t at = piece * kSectorBytes;
          if (!ReadAt(*source_, fat_offset_ + start + at, block.bytes.data() + at,
                      std::min(kSectorBytes, bytes - at)))
            block.bad_pieces = static_cast<std::uint8_t>(block.bad_pieces | 1u << piece);
        }
      }
    }
    fat_last_ = slot;
  }
  FatBlock& block = fat_blocks_[fat_last_];
  block.last_use = ++fat_clock_;
  const std::size_t at = static_cast<std::size_t>(offset % sizeof(block.bytes));
  byte = block.bytes[at];
  return (block.bad_pieces & (1u << (at / kSectorBytes))) == 0;
}

bool FatImageFile::FatEntry(std::uint32_t cluster, std::uint32_t& value) const {
  switch (layout_.fat_bits) {
    case 12: {
      const std::uint64_t at = cluster + cluster / 2;
      std::uint8_t low = 0;
      std::uint8_t high = 0;
      const bool low_good = FatByte(at, low);
      const bool good = FatByte(at + 1, high) && low_good;
      const std::uint32_t pair = static_cast<std::uint32_t>(low | high << 8);
      value = (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFF;
      return good;
    }
    case 16: {
      std::uint8_t bytes[2];
      const bool low_good = FatByte(cluster * 2ull, bytes[0]);
      const bool good = FatByte(cluster * 2ull + 1, bytes[1]) && low_good;
      value = Le16(bytes);
      return good;
    }
    default: {
      std::uint8_t bytes[4];
      bool good = true;
      for (int i = 0; i < 4; ++i)
        good = FatByte(cluster * 4ull + i, bytes[i]) && good;
      value = Le32(bytes) & 0x0FFFFFFF;
      return good;
    }
  }
}

std::uint32_t FatImageFile::FreeClusters() const {
  if (!free_clusters_) {
    std::uint32_t free = 0;
    for (std::uint32_t cluster = 2; cluster <= max_cluster_; ++cluster) {
      std::uint32_t value = 0;
      free += FatEntry(cluster, value) && value == 0 ? 1 : 0;
    }
    free_clusters_ = free;
  }
  return *free_clusters_;
}

Link FatImageFile::NextCluster(std::uint32_t cluster, std::uint32_t& next) const {
  if (!FatEntry(cluster, next))
    return Link::kFatDamage;
  const std::uint32_t end_of_chain = layout_.fat_bits == 12   ? 0xFF8
                                     : layout_.fat_bits == 16 ? 0xFFF8
                                                              : 0x0FFFFFF8;
  if (next >= end_of_chain)
    return Link::kEnd;
  // Free (0), reserved (1), bad (xFF7h) and numbers past the data area.
  return IsDataCluster(next) ? Link::kNext : Link::kDamage;
}

std::string FatImageFile::LinkDamage(std::uint32_t cluster, std::uint32_t next) const {
  const std::uint32_t bad = layout_.fat_bits == 12   ? 0xFF7
                            : layout_.fat_bits == 16 ? 0xFFF7
                                                     : 0x0FFFFFF7;
  const std::string after = " after cluster " + std::to_string(cluster);
  if (NextCluster(cluster, next) == Link::kFatDamage)
    return "a sector of the FAT cannot be read at cluster " + std::to_string(cluster);
  if (next == 0)
    return "the chain meets a free cluster" + after;
  if (next == bad)
    return "the chain meets a bad cluster" + after;
  return "the chain leaves the data area" + after;
}

bool FatImageFile::Claim(std::uint32_t cluster) const {
  if (claimed_.empty())
    claimed_.resize(static_cast<std::size_t>(max_cluster_) + 1);
  const bool was = claimed_[cluster];
  claimed_[cluster] = true;
  return was;
}

// Hands bytes of directory at offset to visitor, a slot at a time; slots
// counts the slots read so far in this directory.
Chunk FatImageFile::ReadSlots(std::uint64_t offset, std::uint64_t bytes, std::size_t& slots,
                              SlotVisitor& visitor) const {
  if (!Fits(offset, bytes))
    return Chunk::kDamage;
  std::vector<std::uint8_t> buffer(bytes);
  // Only the sectors before one that is not good are taken.
  const SourceRead read = source_->Read(offset, buffer.data(), buffer.size());
  std::size_t good_bytes = buffer.size();
  if (read.state != SectorState::Good) {
    const std::uint64_t bad_at = read.sector * source_->SectorBytes();
    good_bytes =
        bad_at > offset
            ? static_cast<std::size_t>(std::min<std::uint64_t>(bad_at - offset, buffer.size()))
            : 0;
  }
  for (std::size_t at = 0; at + kEntryBytes <= good_bytes; at += kEntryBytes) {
    if (++slots > kMaxDirectoryEntries)
      return Chunk::kDamage;
    if (buffer[at] == 0x00)
      return Chunk::kEnded;
    visitor.Take(&buffer[at]);
  }
  return good_bytes == buffer.size() ? Chunk::kMore : Chunk::kDamage;
}

// Reads the chain from first_cluster, a run of consecutive clusters at a
// time; a cluster met twice ends it as damage.
bool FatImageFile::ReadChain(std::uint32_t first_cluster, SlotVisitor& visitor) const {
  if (!IsDataCluster(first_cluster))
    return false;
  const std::uint64_t run_limit = std::max<std::uint64_t>(1, kLargeReadBytes / cluster_bytes_);
  std::unordered_set<std::uint32_t> visited{first_cluster};
  std::size_t slots = 0;
  std::uint32_t cluster = first_cluster;
  while (true) {
    const std::uint32_t run_start = cluster;
    std::uint64_t run_clusters = 1;
    std::uint32_t next = 0;
    Link link = NextCluster(cluster, next);
    while (link == Link::kNext && next == cluster + 1 && run_clusters < run_limit &&
           visited.insert(next).second) {
      cluster = next;
      ++run_clusters;
      link = NextCluster(cluster, next);
    }
    // A run that leaves the image: read the clusters inside it first.
    const std::uint64_t offset = ClusterOffset(run_start);
    const std::uint64_t inside =
        offset < volume_end_ ? std::min(run_clusters, (volume_end_ - offset) / cluster_bytes_) : 0;
    for (std::uint64_t i = 0; i < inside; ++i)
      Claim(run_start + static_cast<std::uint32_t>(i));
    const Chunk chunk = ReadSlots(offset, inside * cluster_bytes_, slots, visitor);
    if (chunk == Chunk::kEnded)
      return true;
    if (chunk == Chunk::kDamage || inside < run_clusters)
      return false;
    if (link == Link::kEnd)
      return true;
    if (link != Link::kNext || !visited.insert(next).second)
      return false;
    cluster = next;
  }
}

bool FatImageFile::ReadSlotsOf(std::uint32_t first_cluster, SlotVisitor& visitor) const {
  if (first_cluster == 0 && layout_.fat_bits != 32) {
    std::size_t slots = 0;
    return ReadSlots(SectorOffset(layout_.root_sector), layout_.root_entries * kEntryBytes, slots,
                     visitor) != Chunk::kDamage;
  }
  return ReadChain(DirectoryCluster(first_cluster), visitor);
}

bool FatImageFile::ReadDirectory(std::uint32_t first_cluster,
                                 std::vector<FatDirEntry>& entries) const {
  entries.clear();
  LiveEntries visitor(layout_.fat_bits, entries);
  return ReadSlotsOf(first_cluster, visitor);
}

bool FatImageFile::ReadDirectoryRecords(std::uint32_t first_cluster,
                                        std::vector<FatDirRecord>& records) const {
  records.clear();
  EntryRecords visitor(layout_.fat_bits, records);
  return ReadSlotsOf(first_cluster, visitor);
}

std::string FatImageFile::HandRun(std::uint32_t first, std::uint32_t count, std::uint64_t bytes,
                                  const FatByteSink& sink) {
  const std::uint64_t offset = ClusterOffset(first);
  const std::uint64_t wanted = std::min<std::uint64_t>(bytes, count * cluster_bytes_);
  const std::uint64_t inside = offset < volume_end_ ? std::min(wanted, volume_end_ - offset) : 0;
  file_buffer_.resize(inside);
  const SourceRead read = source_->Read(offset, file_buffer_.data(), file_buffer_.size());
  if (read.state != SectorState::Good) {
    // The bytes before the sector, then nothing more.
    const std::uint64_t bad_at = read.sector * source_->SectorBytes();
    const std::uint64_t good = bad_at > offset ? std::min(bad_at - offset, inside) : 0;
    if (good > 0)
      sink(file_buffer_.data(), good);
    return SectorStateText(read) + " in cluster " + std::to_string(first + good / cluster_bytes_);
  }
  if (inside > 0)
    sink(file_buffer_.data(), file_buffer_.size());
  if (inside < wanted)
    return "cluster " + std::to_string(first + inside / cluster_bytes_) +
           " lies beyond the end of the image";
  return "";
}

FatFileRead FatImageFile::ReadFile(std::uint32_t first_cluster, std::uint32_t size, bool claim,
                                   const FatByteSink& sink) {
  if (size == 0)
    return {true, ""};
  if (!IsDataCluster(first_cluster)) {
    return {false, first_cluster == 0
                       ? "no cluster holds its bytes"
                       : "its first cluster " + std::to_string(first_cluster) + " is out of range"};
  }
  const std::uint64_t run_limit = std::max<std::uint64_t>(1, kLargeReadBytes / cluster_bytes_);
  std::uint64_t clusters_left = (size + cluster_bytes_ - 1) / cluster_bytes_;
  std::uint64_t bytes_left = size;
  // The file's own clusters, as runs, tell a loop from a cross-link.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> own_runs;
  std::string damage;
  std::uint32_t cluster = first_cluster;
  while (true) {
    if (claim && Claim(cluster)) {
      const bool own = std::any_of(own_runs.begin(), own_runs.end(), [&](const auto& run) {
        return cluster >= run.first && cluster - run.first < run.second;
      });
      damage = (own ? "the chain loops at cluster " : "cross-linked at cluster ") +
               std::to_string(cluster);
      break;
    }
    if (!own_runs.empty() && own_runs.back().first + own_runs.back().second == cluster &&
        own_runs.back().second < run_limit) {
      ++own_runs.back().second;
    } else {
      if (!own_runs.empty()) {
        const auto [first, count] = own_runs.back();
        std::string failed = HandRun(first, count, bytes_left, sink);
        if (!failed.empty())
          return {false, failed};
        bytes_left -= count * cluster_bytes_;
      }
      own_runs.emplace_back(cluster, 1);
    }
    if (--clusters_left == 0)
      break;
    std::uint32_t next = 0;
    const Link link = NextCluster(cluster, next);
    if (link == Link::kEnd) {
      damage = "the chain ends at cluster " + std::to_string(cluster) + " before the file does";
      break;
    }
    if (link == Link::kDamage || link == Link::kFatDamage) {
      damage = LinkDamage(cluster, next);
      break;
    }
    cluster = next;
  }
  if (!own_runs.empty()) {
    std::string failed = HandRun(own_runs.back().first, own_runs.back().second, bytes_left, sink);
    if (!failed.empty())
      return {false, failed};
  }
  return {damage.empty(), damage};
}

std::string FatImageFile::SectorDamage(std::uint32_t first_cluster, std::uint32_t size) const {
  if (!source_->HasDamage() || size == 0 || !IsDataCluster(first_cluster))
    return "";
  std::uint64_t clusters_left = (size + cluster_bytes_ - 1) / cluster_bytes_;
  std::uint32_t cluster = first_cluster;
  while (true) {
    if (const std::optional<SourceRead> damage =
            source_->DamageIn(ClusterOffset(cluster), cluster_bytes_))
      return SectorStateText(*damage) + " in cluster " + std::to_string(cluster);
    std::uint32_t next = 0;
    const Link link = NextCluster(cluster, next);
    if (link == Link::kFatDamage)
      return "a sector of the FAT cannot be read at cluster " + std::to_string(cluster);
    if (--clusters_left == 0 || link != Link::kNext)
      return "";
    cluster = next;
  }
}

bool IsExtendedPartitionType(std::uint8_t type) {
  return type == 0x05 || type == 0x0F || type == 0x85;
}

// One partition of an MBR disk: a primary entry (1-4, type 0 when unused)
// or a logical drive of the extended partition (5, 6 ... in chain order).
struct PartitionEntry {
  int number = 0;
  std::uint8_t type = 0;
  std::uint64_t start_sector = 0;
  std::uint64_t sectors = 0;
};

// The most logical drives followed down an extended partition's chain.
constexpr int kMostLogicalDrives = 60;

// The partitions of the disk whose MBR is mbr: its four entries, then the
// logical drives of its first extended partition. The chain of extended
// boot records ends at one that cannot be read, is unsigned, leads back or
// lies beyond the source.
std::vector<PartitionEntry> ReadPartitionTable(SectorSource& source, const std::uint8_t* mbr) {
  std::vector<PartitionEntry> table;
  std::uint64_t extended_start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* entry = mbr + 0x1BE + 16 * i;
    table.push_back({i + 1, entry[4], Le32(entry + 8), Le32(entry + 12)});
    if (extended_start == 0 && IsExtendedPartitionType(entry[4]))
      extended_start = Le32(entry + 8);
  }
  if (extended_start == 0)
    return table;
  std::unordered_set<std::uint64_t> visited;
  std::uint64_t record = extended_start;
  std::uint8_t sector[kSectorBytes];
  for (int number = 5; number < 5 + kMostLogicalDrives; ++number) {
    if (!visited.insert(record).second ||
        !ReadAt(source, record * kSectorBytes, sector, sizeof sector) || sector[510] != 0x55 ||
        sector[511] != 0xAA)
      break;
    const std::uint8_t* logical = sector + 0x1BE;
    const std::uint8_t* next = sector + 0x1BE + 16;
    if (logical[4] != 0 && Le32(logical + 8) != 0)
      table.push_back({number, logical[4], record + Le32(logical + 8), Le32(logical + 12)});
    if (!IsExtendedPartitionType(next[4]) || Le32(next + 8) == 0)
      break;
    record = extended_start + Le32(next + 8);
  }
  return table;
}

// Whether the image, whose first sector is sector, is read as one volume
// with partition 0 (a floppy, an unpartitioned disk) rather than as an MBR
// disk; layout is then its layout.
bool IsWholeVolume(SectorSource& source, std::uint64_t image_bytes, const std::uint8_t* sector,
                   Layout& layout) {
  const bool signed_sector = sector[510] == 0x55 && sector[511] == 0xAA;
  // Some tools wrote floppies without the signature; DOS reads them all the same.
  if (ParseBpb(sector, layout).empty() &&
      (signed_sector || layout.total_sectors * layout.bytes_per_sector <= kLargestFloppyBytes))
    return true;
  return OldFloppyLayout(source, image_bytes, layout);
}

// The volume of the image, or the reason there is none.
std::string FindVolume(SectorSource& source, std::uint64_t image_bytes, int partition,
                       std::uint64_t& volume_start, std::uint64_t& volume_end, Layout& layout) {
  std::uint8_t sector[kSectorBytes];
  if (!ReadAt(source, 0, sector, sizeof sector))
    return "cannot read its boot sector";
  const bool signed_sector = sector[510] == 0x55 && sector[511] == 0xAA;
  const std::string bpb_reason = ParseBpb(sector, layout);
  volume_start = 0;
  volume_end = image_bytes;
  std::vector<PartitionEntry> table;
  if (partition == 0) {
    if (IsWholeVolume(source, image_bytes, sector, layout))
      return "";
    if (!signed_sector)
      return "no boot sector signature";
    if (!LooksLikeMbr(sector))
      return bpb_reason;
    table = ReadPartitionTable(source, sector);
    for (const PartitionEntry& entry : table) {
      if (IsFatPartitionType(entry.type)) {
        partition = entry.number;
        break;
      }
    }
    if (partition == 0)
      return "no FAT partition";
  } else if (!signed_sector || bpb_reason.empty() || !LooksLikeMbr(sector)) {
    return "no partition table";
  } else {
    table = ReadPartitionTable(source, sector);
  }

  const std::string name = "partition " + std::to_string(partition);
  const auto entry = std::find_if(table.begin(), table.end(), [&](const PartitionEntry& each) {
    return each.number == partition;
  });
  if (entry == table.end())
    return "no partition " + std::to_string(partition) + " on a PC disk";
  if (entry->type == 0)
    return name + " is empty";
  if (!IsFatPartitionType(entry->type))
    return name + " is not FAT (type " + Hex2(entry->type) + "h)";
  volume_start = entry->start_sector * kSectorBytes;
  const std::uint64_t length = entry->sectors * kSectorBytes;
  if (volume_start + kSectorBytes > image_bytes)
    return name + " starts beyond the end of the image";
  if (length != 0)
    volume_end = std::min(image_bytes, volume_start + length);
  if (!ReadAt(source, volume_start, sector, sizeof sector))
    return name + ": cannot read its boot sector";
  if (sector[510] != 0x55 || sector[511] != 0xAA)
    return name + ": no boot sector signature";
  const std::string reason = ParseBpb(sector, layout);
  layout.partition = partition;
  return reason.empty() ? "" : name + ": " + reason;
}

}  // namespace

std::unique_ptr<FatImage> FatImage::Open(const std::string& path, int partition,
                                         std::string& reason) {
  std::unique_ptr<SectorSource> source = OpenRawImageFile(path, reason);
  if (!source)
    return nullptr;
  return Open(std::move(source), partition, reason);
}

std::unique_ptr<FatImage> FatImage::Open(std::unique_ptr<SectorSource> source, int partition,
                                         std::string& reason) {
  reason.clear();
  if (partition < 0) {
    reason = "no partition " + std::to_string(partition) + " on a PC disk";
    return nullptr;
  }
  const std::uint64_t image_bytes = source->Bytes();
  std::uint64_t volume_start = 0;
  std::uint64_t volume_end = 0;
  Layout layout;
  if (image_bytes == 0)
    reason = "empty file";
  else if (image_bytes < kSectorBytes)
    reason = "shorter than a boot sector";
  else
    reason = FindVolume(*source, image_bytes, partition, volume_start, volume_end, layout);
  if (!reason.empty())
    return nullptr;
  auto image = std::make_unique<FatImageFile>(std::move(source), volume_start, volume_end, layout);
  reason = image->Load();
  if (!reason.empty())
    return nullptr;
  return image;
}

FatDiskStart ProbeFatDiskStart(std::span<const std::uint8_t> head, std::uint64_t image_bytes) {
  if (head.size() < kSectorBytes)
    return FatDiskStart::None;
  const std::uint8_t* sector = head.data();
  const bool signed_sector = sector[510] == 0x55 && sector[511] == 0xAA;
  Layout layout;
  if (ParseBpb(sector, layout).empty()) {
    const bool floppy = layout.total_sectors * layout.bytes_per_sector <= kLargestFloppyBytes;
    if (floppy)
      return FatDiskStart::Floppy;
    if (signed_sector)
      return FatDiskStart::Disk;
  }
  if (head.size() >= kSectorBytes + 3) {
    for (const OldFloppy& floppy : kOldFloppies) {
      if (floppy.media == head[kSectorBytes] && head[kSectorBytes + 1] == 0xFF &&
          head[kSectorBytes + 2] == 0xFF && floppy.image_bytes == image_bytes)
        return FatDiskStart::Floppy;
    }
  }
  if (signed_sector && LooksLikeMbr(sector)) {
    // An extended partition's logical drives lie past the head: it may hold FAT ones.
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t type = sector[0x1BE + 16 * i + 4];
      if (IsFatPartitionType(type) || IsExtendedPartitionType(type))
        return FatDiskStart::Disk;
    }
  }
  return FatDiskStart::None;
}

std::string ShortImageDamage(std::uint64_t image_bytes, std::uint64_t claimed_bytes) {
  return "the image ends after " + std::to_string(image_bytes) + " of the " +
         std::to_string(claimed_bytes) + " bytes its boot sector claims";
}

std::string OversizedFloppyDamage(std::uint64_t image_bytes) {
  return std::to_string(image_bytes) + " bytes, " + std::to_string(image_bytes - kLargestFloppyBytes) +
         " more than a 2.88 MB floppy holds; read from its first 2.88 MB";
}

std::vector<int> FatPartitions(SectorSource& source) {
  std::uint8_t sector[kSectorBytes];
  Layout layout;
  if (!ReadAt(source, 0, sector, sizeof sector) ||
      IsWholeVolume(source, source.Bytes(), sector, layout) || sector[510] != 0x55 ||
      sector[511] != 0xAA || !LooksLikeMbr(sector))
    return {};
  std::vector<int> numbers;
  for (const PartitionEntry& entry : ReadPartitionTable(source, sector)) {
    if (IsFatPartitionType(entry.type))
      numbers.push_back(entry.number);
  }
  return numbers;
}

std::unique_ptr<SectorSource> OpenRawImageFile(const std::string& path, std::string& reason) {
  reason.clear();
  // O_NONBLOCK so that a FIFO is refused rather than waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    std::string error = std::strerror(errno);
    error[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(error[0])));
    reason = "cannot open: " + error;
    return nullptr;
  }
  struct stat st {};
  const bool known = fstat(fd, &st) == 0;
  std::uint64_t image_bytes = 0;
  if (known && S_ISREG(st.st_mode)) {
    image_bytes = static_cast<std::uint64_t>(st.st_size);
  } else if (known && S_ISBLK(st.st_mode)) {
    const off_t end = lseek(fd, 0, SEEK_END);
    image_bytes = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  } else {
    close(fd);
    reason = "not a regular file";
    return nullptr;
  }
  return MakeFileSource(fd, image_bytes, "raw");
}

}  // namespace platform
