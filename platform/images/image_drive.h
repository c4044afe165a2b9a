/*
 * A FAT disk image as a DOS volume, read through FatImage: entries as DOS
 * delivers them (the stored 8.3 name, attribute byte, date, time and size,
 * "." and ".." as stored, the disk's own order), the label the disk carries.
 * A directory is known by its first cluster. A stored name is delivered with
 * every byte that cannot be in a DOS name (a separator, a wildcard, a control
 * byte) as "_", so a name on a hostile image never reaches another directory.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/images/fat_image.h"

namespace platform {

// The DOS name of a stored 11-byte name: "NAME.EXT", "." or "..".
DosName StoredDosName(const std::array<char, 11>& stored);

class ImageDrive : public Drive {
 public:
  // The volume on image, read from the file named file (for messages).
  ImageDrive(std::unique_ptr<FatImage> image, std::string file);

  DirectoryPtr OpenRoot() override;
  std::optional<std::string> OwnLabel() const override;
  std::uint32_t LabelTime(const Directory& root) override;
  const DirectoryNames* Names(const Directory& dir, bool fresh) override;
  DirectoryPtr OpenSubdirectory(const Directory& dir, const DirectoryNames& names,
                                std::size_t index) override;
  int ReadEntries(const Directory& dir, const Directory* parent, const EntryFilter& wanted,
                  std::vector<FoundEntry>& out) override;
  std::string Describe(const VolumePath& path) const override;
  VolumeIdentity Identity() override;
  EntryDetails Details(const Directory& dir, std::string_view dos_name) override;
  void DeletedEntries(const Directory& dir, std::vector<DeletedEntry>& out) override;
  ContentResult ReadContents(const Directory& dir, std::string_view dos_name,
                             const ContentSink& sink) override;
  std::vector<std::pair<DosName, std::string>> TakeEntryDamage() override;
  // The record's first ask starts a box's next images being read ahead
  // (images_ahead.h); a file summed ahead is still read here, its chain
  // claimed as the walk reaches it, and takes the sums taken ahead only
  // when it reads whole.
  void SumContentsAhead(const ContentRequest& request) override;
  void SumContents(const Directory& dir, std::string_view dos_name, const ContentRequest& request,
                   ContentSummer& summer, SummedContents& out) override;

  // The sums of the image's files taken ahead, by first cluster and size,
  // of the files whose chains read whole, unclaimed; and the image's own
  // SHA-256 (hexadecimal), taken of the bytes it was opened from.
  struct AheadSums {
    ContentSums sums;
    bool looked_at = false;     // worth_keeping was asked of the bytes
    bool worth_keeping = false;  // and said yes
  };
  using AheadTable = std::unordered_map<std::uint64_t, AheadSums>;
  void SetSummedAhead(AheadTable sums, std::string image_sha256, bool with_sha256) {
    ahead_ = std::move(sums);
    image_sha256_ = std::move(image_sha256);
    ahead_with_sha256_ = with_sha256;
  }
  static std::uint64_t AheadKey(std::uint32_t first_cluster, std::uint32_t size) {
    return static_cast<std::uint64_t>(first_cluster) << 32 | size;
  }

  // Adds what was wrong with the image before the FAT reader saw it (cut
  // as it was taken out) to the damage its identity tells.
  void AddDamage(std::string damage) { extra_damage_ = std::move(damage); }

 private:
  // Reads dir's entries without its label into listed_; false on damage.
  bool ReadListed(const Directory& dir);
  // The records of dir (kept for the directory asked last) and the index of
  // the live entry named dos_name among them, or records_.size().
  std::size_t FindRecord(const Directory& dir, std::string_view dos_name);

  std::unique_ptr<FatImage> image_;
  std::string file_;
  std::string extra_damage_;
  std::vector<FatDirEntry> read_;
  std::vector<FatDirEntry> listed_;
  DirectoryNames names_;
  std::vector<std::pair<DosName, std::string>> entry_damage_;
  std::optional<std::uint32_t> records_cluster_;
  std::vector<FatDirRecord> records_;
  std::unordered_map<std::string, std::size_t> record_by_name_;
  // How each file read so far went, by its directory and place in it, so a
  // file read again is not taken for one cross-linked with itself.
  std::map<std::pair<std::uint32_t, std::size_t>, ContentResult> contents_read_;
  AheadTable ahead_;
  std::string image_sha256_;
  bool ahead_with_sha256_ = false;
};

// Opens the image file at path (partition 0: the whole disk or its first FAT
// partition; 1-4 that MBR partition) as a drive, whatever its kind (see
// image_files.h); null with reason, the words that follow "FILE: " in a
// refusal, when it cannot be read.
std::unique_ptr<Drive> OpenImageDrive(const std::string& path, int partition, std::string& reason);

}  // namespace platform
