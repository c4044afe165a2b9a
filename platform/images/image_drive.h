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
};

// Opens the image file at path (partition 0: the whole disk or its first FAT
// partition; 1-4 that MBR partition) as a drive, whatever its kind (see
// image_files.h); null with reason, the words that follow "FILE: " in a
// refusal, when it cannot be read.
std::unique_ptr<Drive> OpenImageDrive(const std::string& path, int partition, std::string& reason);

}  // namespace platform
