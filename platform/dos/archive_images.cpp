// Disk images inside archives, through libarchive.
#include "platform/dos/archive_images.h"

#include <fcntl.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/content_sums.h"
#include "platform/dos/fat_image.h"
#include "platform/dos/image_kinds.h"
#include "platform/dos/libdsk_source.h"

namespace platform {

namespace {

constexpr std::uint64_t kLargestFloppyBytes = 2880 * 1024;
// A floppy's image at most this much longer (bytes left after its end) is
// read from its first 2.88 MB and marked damaged; a longer one is refused.
constexpr std::uint64_t kFloppyOvershootBytes = 64 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;

// An archive being read, freed when it goes.
class ArchiveReader {
 public:
  ArchiveReader() : archive_(archive_read_new()) {}
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  ~ArchiveReader() { archive_read_free(archive_); }

  // Opens the archive at path; false with reason.
  bool Open(const std::string& path, std::string& reason) {
    archive_read_support_filter_all(archive_);
    archive_read_support_format_zip(archive_);
    archive_read_support_format_7zip(archive_);
    // A single image that is only compressed (.img.gz) is an archive of one.
    archive_read_support_format_raw(archive_);
    if (archive_read_open_filename(archive_, path.c_str(), 64 * 1024) != ARCHIVE_OK) {
      reason = Error();
      return false;
    }
    return true;
  }

  // The next member, or null at the end or on an error (Error() then says why).
  archive_entry* Next(bool& failed) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(archive_, &entry);
    failed = status != ARCHIVE_OK && status != ARCHIVE_EOF && status != ARCHIVE_WARN;
    return status == ARCHIVE_OK || status == ARCHIVE_WARN ? entry : nullptr;
  }

  // Reads up to size bytes of the member's data; the count, 0 at its end, -1 on an error.
  long Read(std::uint8_t* buffer, std::size_t size) {
    return static_cast<long>(archive_read_data(archive_, buffer, size));
  }

  std::string Error() const {
    const char* text = archive_error_string(archive_);
    return text != nullptr ? text : "cannot be read";
  }

 private:
  archive* archive_;
};

// The archive read last, open where its last image was taken out, and
// the names of the members read past on the way.
struct ArchiveCursor {
  std::string path;
  std::unique_ptr<ArchiveReader> reader;
  std::set<std::string> passed;
};

std::string MemberName(archive_entry* entry) {
  if (const char* utf8 = archive_entry_pathname_utf8(entry))
    return utf8;
  const char* raw = archive_entry_pathname(entry);
  return raw != nullptr ? raw : "";
}

// Reads up to size bytes of the member into out (appended); false on an error.
bool ReadUpTo(ArchiveReader& reader, std::vector<std::uint8_t>& out, std::size_t size) {
  const std::size_t start = out.size();
  out.resize(start + size);
  std::size_t got = 0;
  while (got < size) {
    const long count = reader.Read(out.data() + start + got, size - got);
    if (count < 0) {
      out.resize(start + got);
      return false;
    }
    if (count == 0)
      break;
    got += static_cast<std::size_t>(count);
  }
  out.resize(start + got);
  return true;
}

// What a member whose first bytes are head is, and the most it may hold:
// kind empty when it is no disk image.
struct MemberKind {
  std::string kind;
  std::uint64_t limit = 0;
  bool floppy = false;
};

MemberKind ClassifyMember(const std::vector<std::uint8_t>& head, std::uint64_t claimed) {
  const ImageKind kind = DetectImageKind(head, claimed);
  if (kind.format == ImageFormat::Libdsk)
    return {kind.name, kLargestSectorImageBytes, false};
  if (kind.format != ImageFormat::Raw)
    return {};
  switch (ProbeFatDiskStart(head, claimed)) {
    case FatDiskStart::Floppy:
      return {"FAT", kLargestFloppyBytes, true};
    case FatDiskStart::Disk:
      return {"FAT", kLargestArchivedDiskBytes, false};
    case FatDiskStart::None:
      break;
  }
  if (LooksLikeIso9660(head))
    return {"ISO 9660", kLargestArchivedDiskBytes, false};
  return {};
}

// A temporary file without a name, in TMPDIR or /tmp; -1 with reason.
int AnonymousFile(std::string& reason) {
  const char* dir = std::getenv("TMPDIR");
  const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0)
    return fd;
  std::string name = folder + "/.vorn-image-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) {
    unlink(name.c_str());
    return fd;
  }
  reason = "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
  return -1;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(fd, data, size);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

std::string Bytes(std::uint64_t count) {
  return std::to_string(count) + " bytes";
}

// Takes the member the reader stands at out whole, its head read already,
// summing it into sha256. The reason when it cannot be (or is larger than
// its kind may be).
std::string TakeOut(ArchiveReader& reader, const std::string& name, const MemberKind& kind,
                    ImageData& data, Sha256Summer& sha256) {
  const std::string too_large = name + " inside is larger than " +
                                (kind.floppy ? std::string("a 2.88 MB floppy holds")
                                             : "the " + Bytes(kind.limit) + " VORN takes");
  std::vector<std::uint8_t> bytes = data.head;
  if (kind.floppy && kind.kind == "FAT") {
    // A floppy in memory, and one byte more to see that it ends in time.
    if (!ReadUpTo(reader, bytes, static_cast<std::size_t>(kind.limit + 1 - bytes.size())))
      return name + " inside cannot be read (" + reader.Error() + ")";
    sha256.Add(bytes.data(), bytes.size());
    if (bytes.size() > kind.limit) {
      // The floppy is read from its first 2.88 MB; the rest is only summed.
      std::uint64_t total = bytes.size();
      std::vector<std::uint8_t> chunk(kReadChunk);
      for (long count = 0; (count = reader.Read(chunk.data(), chunk.size())) != 0;) {
        if (count < 0)
          return name + " inside cannot be read (" + reader.Error() + ")";
        sha256.Add(chunk.data(), static_cast<std::size_t>(count));
        total += static_cast<std::uint64_t>(count);
        if (total > kind.limit + kFloppyOvershootBytes)
          return too_large;
      }
      bytes.resize(kind.limit);
      data.damage = OversizedFloppyDamage(total);
    }
    data.bytes = bytes.size();
    data.memory = std::move(bytes);
    return "";
  }
  std::string reason;
  data.fd = AnonymousFile(reason);
  if (data.fd < 0)
    return reason;
  std::uint64_t total = bytes.size();
  sha256.Add(bytes.data(), bytes.size());
  if (!WriteAll(data.fd, bytes.data(), bytes.size()))
    return "cannot write a temporary file: " + std::string(std::strerror(errno));
  std::vector<std::uint8_t> chunk(kReadChunk);
  while (true) {
    const long count = reader.Read(chunk.data(), chunk.size());
    if (count < 0)
      return name + " inside cannot be read (" + reader.Error() + ")";
    if (count == 0)
      break;
    total += static_cast<std::uint64_t>(count);
    if (total > kind.limit)
      return too_large;
    sha256.Add(chunk.data(), static_cast<std::size_t>(count));
    if (!WriteAll(data.fd, chunk.data(), static_cast<std::size_t>(count)))
      return "cannot write a temporary file: " + std::string(std::strerror(errno));
  }
  data.bytes = total;
  return "";
}

// Walks the archive's members from where the reader stands; visit(entry,
// head, kind) returns true to stop. Every member's head is read, as
// libarchive 3.6 loses its place in a solid 7z archive when a member is
// skipped unread.
template <typename Visit>
bool ForEachImage(ArchiveReader& reader, std::string& reason, Visit visit) {
  bool failed = false;
  while (archive_entry* entry = reader.Next(failed)) {
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_is_encrypted(entry))
      continue;
    const std::uint64_t claimed = archive_entry_size_is_set(entry)
                                      ? static_cast<std::uint64_t>(archive_entry_size(entry))
                                      : 0;
    std::vector<std::uint8_t> head;
    if (!ReadUpTo(reader, head, kImageHeadBytes))
      continue;
    const MemberKind kind = ClassifyMember(head, claimed != 0 ? claimed : head.size());
    if (kind.kind.empty())
      continue;
    if (visit(entry, head, claimed, kind))
      return true;
  }
  if (failed)
    reason = reader.Error();
  return false;
}

// An image taken out of an archive: the drive its bytes make, with their
// SHA-256 in its identity, as no host file holds those bytes to be summed.
class ArchivedImage : public Drive {
 public:
  ArchivedImage(std::unique_ptr<Drive> drive, std::string sha256)
      : drive_(std::move(drive)), sha256_(std::move(sha256)) {}

  DirectoryPtr OpenRoot() override { return drive_->OpenRoot(); }
  std::optional<std::string> OwnLabel() const override { return drive_->OwnLabel(); }
  std::uint32_t LabelTime(const Directory& root) override { return drive_->LabelTime(root); }
  const DirectoryNames* Names(const Directory& dir, bool fresh) override {
    return drive_->Names(dir, fresh);
  }
  DirectoryPtr OpenSubdirectory(const Directory& dir, const DirectoryNames& names,
                                std::size_t index) override {
    return drive_->OpenSubdirectory(dir, names, index);
  }
  int ReadEntries(const Directory& dir, const Directory* parent, const EntryFilter& wanted,
                  std::vector<FoundEntry>& out) override {
    return drive_->ReadEntries(dir, parent, wanted, out);
  }
  std::string Describe(const VolumePath& path) const override { return drive_->Describe(path); }
  std::vector<std::pair<DosName, std::string>> TakeEntryDamage() override {
    return drive_->TakeEntryDamage();
  }
  VolumeIdentity Identity() override {
    VolumeIdentity identity = drive_->Identity();
    identity.image_sha256 = sha256_;
    return identity;
  }
  EntryDetails Details(const Directory& dir, std::string_view dos_name) override {
    return drive_->Details(dir, dos_name);
  }
  void DeletedEntries(const Directory& dir, std::vector<DeletedEntry>& out) override {
    drive_->DeletedEntries(dir, out);
  }
  ContentResult ReadContents(const Directory& dir, std::string_view dos_name,
                             const ContentSink& sink) override {
    return drive_->ReadContents(dir, dos_name, sink);
  }

 private:
  std::unique_ptr<Drive> drive_;
  std::string sha256_;
};

std::string ArchiveName(const std::string& kind) {
  return kind == "zip" ? "a zip archive" : kind == "7z" ? "a 7z archive" : "a " + kind + " file";
}

}  // namespace

bool ListArchiveImages(const std::string& path, std::vector<ArchiveImage>& images,
                       std::string& reason) {
  ArchiveReader reader;
  if (!reader.Open(path, reason))
    return false;
  reason.clear();
  ForEachImage(
      reader, reason,
      [&](archive_entry* entry, const std::vector<std::uint8_t>& head, std::uint64_t claimed,
          const MemberKind& kind) {
        images.push_back({MemberName(entry), claimed != 0 ? claimed : head.size(), kind.kind});
        return false;
      });
  return reason.empty();
}

ImageOpening OpenArchiveImage(const std::string& path, const std::string& name, int partition) {
  ImageOpening opening;
  // The archive read last goes on from the image taken out last when this
  // one comes after it, so a box reads an archive once, not once per image.
  static ArchiveCursor cursor;
  if (cursor.path != path || !cursor.reader || cursor.passed.contains(name)) {
    cursor = {};
    cursor.reader = std::make_unique<ArchiveReader>();
    if (!cursor.reader->Open(path, opening.reason)) {
      cursor = {};
      return opening;
    }
    cursor.path = path;
  }
  ArchiveReader& reader = *cursor.reader;
  ImageData data;
  Sha256Summer sha256;
  std::string taken;
  const bool found =
      ForEachImage(reader, opening.reason,
                   [&](archive_entry* entry, const std::vector<std::uint8_t>& head,
                       std::uint64_t claimed, const MemberKind& kind) {
                     std::string member = MemberName(entry);
                     const bool wanted = member == name;
                     cursor.passed.insert(std::move(member));
                     if (!wanted)
                       return false;
                     data.head = head;
                     if (claimed > kind.limit + (kind.floppy ? kFloppyOvershootBytes : 0))
                       taken = name + " inside claims " + Bytes(claimed) + ", more than " +
                               (kind.floppy ? std::string("a 2.88 MB floppy holds")
                                            : "the " + Bytes(kind.limit) + " VORN takes");
                     else
                       taken = TakeOut(reader, name, kind, data, sha256);
                     return true;
                   });
  // A reader that failed, or stands at the end, is of no further use.
  if (!found || !taken.empty() || !opening.reason.empty())
    cursor = {};
  if (!found) {
    if (opening.reason.empty())
      opening.reason = "no disk image " + name + " inside";
    return opening;
  }
  if (!taken.empty()) {
    if (data.fd >= 0)
      close(data.fd);
    opening.reason = taken;
    return opening;
  }
  opening = OpenImageData(std::move(data), path + ":" + name, partition);
  if (opening.drive)
    opening.drive =
        std::make_unique<ArchivedImage>(std::move(opening.drive), HexText(sha256.Finish()));
  return opening;
}

ImageOpening OpenFirstArchiveImage(const std::string& path, const std::string& kind,
                                   int partition) {
  std::vector<ArchiveImage> images;
  ImageOpening opening;
  if (!ListArchiveImages(path, images, opening.reason) && images.empty()) {
    opening.reason = ArchiveName(kind) + " that cannot be read (" + opening.reason + ")";
    return opening;
  }
  if (images.empty()) {
    opening.reason = ArchiveName(kind) + " with no disk image inside";
    return opening;
  }
  opening = OpenArchiveImage(path, images.front().name, partition);
  if (opening.drive && images.size() > 1) {
    opening.notice = "holds " + std::to_string(images.size()) +
                     " disk images; the drive is the first, " + images.front().name + "; not read:";
    for (std::size_t i = 1; i < images.size(); ++i)
      opening.notice += (i == 1 ? " " : ", ") + images[i].name;
    opening.notice += " (--box reads each as a disk of its own)";
  }
  return opening;
}

}  // namespace platform
