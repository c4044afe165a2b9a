// Disk images inside archives, through libarchive.
#include "platform/images/archive_images.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/images/decoder_child.h"
#include "platform/images/fat_image.h"
#include "platform/images/image_kinds.h"
#include "platform/images/libarchive_api.h"
#include "platform/images/libdsk_source.h"
#include "platform/process/host_file_writes.h"
#include "platform/text/content_sums.h"

namespace platform {

namespace {

constexpr std::uint64_t kLargestFloppyBytes = 2880 * 1024;
// A floppy's image at most this much longer (bytes left after its end) is
// read from its first 2.88 MB and marked damaged; a longer one is refused.
constexpr std::uint64_t kFloppyOvershootBytes = 64 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;

// libarchive's functions, in the decoder child: StartArchiveChild has
// loaded them before the child was forked.
const LibarchiveApi& Lib() {
  std::string problem;
  return *Libarchive(problem);
}

// An archive being read, freed when it goes.
class ArchiveReader {
 public:
  ArchiveReader() : archive_(Lib().archive_read_new()) {}
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  ~ArchiveReader() { Lib().archive_read_free(archive_); }

  // Opens the archive open as fd; false with reason.
  bool Open(int fd, std::string& reason) {
    Lib().archive_read_support_filter_all(archive_);
    Lib().archive_read_support_format_zip(archive_);
    Lib().archive_read_support_format_7zip(archive_);
    // A single image that is only compressed (.img.gz) is an archive of one.
    Lib().archive_read_support_format_raw(archive_);
    if (Lib().archive_read_open_fd(archive_, fd, 64 * 1024) != ARCHIVE_OK) {
      reason = Error();
      return false;
    }
    return true;
  }

  // The next member, or null at the end or on an error (Error() then says why).
  archive_entry* Next(bool& failed) {
    archive_entry* entry = nullptr;
    const int status = Lib().archive_read_next_header(archive_, &entry);
    failed = status != ARCHIVE_OK && status != ARCHIVE_EOF && status != ARCHIVE_WARN;
    return status == ARCHIVE_OK || status == ARCHIVE_WARN ? entry : nullptr;
  }

  // Reads up to size bytes of the member's data; the count, 0 at its end, -1 on an error.
  long Read(std::uint8_t* buffer, std::size_t size) {
    return static_cast<long>(Lib().archive_read_data(archive_, buffer, size));
  }

  std::string Error() const {
    const char* text = Lib().archive_error_string(archive_);
    return text != nullptr && *text != '\0' ? text : "libarchive gave no reason";
  }

 private:
  archive* archive_;
};

// The archive read last: its decoder child, standing where its last image
// was taken out, and the names of the members read past on the way.
struct ArchiveCursor {
  std::string path;
  std::unique_ptr<DecoderChild> child;
  std::set<std::string> passed;
};

std::string MemberName(archive_entry* entry) {
  if (const char* utf8 = Lib().archive_entry_pathname_utf8(entry))
    return utf8;
  const char* raw = Lib().archive_entry_pathname(entry);
  return raw != nullptr ? raw : "";
}

// Reads up to size bytes of the member into out (appended); false on an error.
template <typename Reader>
bool ReadUpTo(Reader& reader, std::vector<std::uint8_t>& out, std::size_t size) {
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
  const ImageKind kind = TellImageKind(head, claimed);
  switch (kind.format) {
    case ImageFormat::Libdsk:
      return {kind.name, kLargestSectorImageBytes, false};
    case ImageFormat::Fat:
      return kind.fat_start == FatDiskStart::Floppy
                 ? MemberKind{"FAT", kLargestFloppyBytes, true}
                 : MemberKind{"FAT", kLargestArchivedDiskBytes, false};
    case ImageFormat::Iso9660:
      return {"ISO 9660", kLargestArchivedDiskBytes, false};
    default:
      return {};
  }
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

std::string Bytes(std::uint64_t count) {
  return std::to_string(count) + " bytes";
}

// Takes the member the reader stands at out whole, its head read already,
// summing it into sha256. The reason when it cannot be (or is larger than
// its kind may be).
template <typename Reader>
std::string TakeOut(Reader& reader, const std::string& name, const MemberKind& kind,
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
// head, claimed, kind) returns true to stop, encrypted(name) is told of each
// encrypted member. Every member's head is read, as libarchive 3.6 loses
// its place in a solid 7z archive when a member is skipped unread.
template <typename Visit, typename Encrypted>
bool ForEachImage(ArchiveReader& reader, std::string& reason, Visit visit, Encrypted encrypted) {
  bool failed = false;
  while (archive_entry* entry = reader.Next(failed)) {
    if (Lib().archive_entry_filetype(entry) != AE_IFREG)
      continue;
    if (Lib().archive_entry_is_encrypted(entry)) {
      encrypted(MemberName(entry));
      continue;
    }
    const std::uint64_t claimed = Lib().archive_entry_size_is_set(entry)
                                      ? static_cast<std::uint64_t>(Lib().archive_entry_size(entry))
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

// The member the reader stands in, read forward only, for its partition
// table: its head held, a read past what was read before skipping up to
// it, the block read last kept; a read further back is unreadable.
class ForwardMemberSource final : public SectorSource {
 public:
  ForwardMemberSource(ArchiveReader& reader, const std::vector<std::uint8_t>& head,
                      std::uint64_t bytes)
      : reader_(reader), head_(head), bytes_(bytes), at_(head.size()) {}

  std::uint64_t Bytes() const override { return bytes_; }
  std::string Kind() const override { return "archive member"; }

  SourceRead Read(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
    if (offset + size <= head_.size()) {
      std::memcpy(buffer, head_.data() + offset, size);
      return {};
    }
    if (offset < last_offset_ || offset + size > last_offset_ + last_.size()) {
      if (offset < at_ || !SkipTo(offset))
        return {SectorState::Unreadable, offset / kSectorBytes};
      last_.clear();
      const bool read = ReadUpTo(reader_, last_, size);
      last_offset_ = offset;
      at_ += last_.size();
      if (!read || last_.size() < size)
        return {SectorState::Unreadable, offset / kSectorBytes};
    }
    std::memcpy(buffer, last_.data() + (offset - last_offset_), size);
    return {};
  }

 private:
  static constexpr std::uint64_t kSectorBytes = 512;

  bool SkipTo(std::uint64_t offset) {
    std::vector<std::uint8_t> chunk(kReadChunk);
    while (at_ < offset) {
      const long count = reader_.Read(
          chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), offset - at_)));
      if (count <= 0)
        return false;
      at_ += static_cast<std::uint64_t>(count);
    }
    return true;
  }

  ArchiveReader& reader_;
  const std::vector<std::uint8_t>& head_;
  std::uint64_t bytes_;
  std::uint64_t at_;  // the member's bytes read so far
  std::vector<std::uint8_t> last_;
  std::uint64_t last_offset_ = 0;
};

// ---- The decoder child's side: libarchive on descriptor 4 ----
//
// Requests: 'L' (list every image), 'T' NAME (take the image NAME out,
// going on from where the last one was taken). Answers:
//   'I' an image: its name, its size as claimed (64 bits), its kind, the
//       count of its FAT partitions (a byte) and each one's number (a byte)
//   'X' an encrypted member: its name
//   'P' a member read past: its name
//   'M' the image asked for: its size as claimed (64 bits), its first bytes
//   'C' the next of its bytes; 'Z' its end: a byte (1: it failed) and why
//   'F' the end of the walk: a byte (1: the archive failed) and why
constexpr std::uint8_t kListRequest = 'L';
constexpr std::uint8_t kTakeRequest = 'T';
constexpr std::uint8_t kImageFrame = 'I';
constexpr std::uint8_t kEncryptedFrame = 'X';
constexpr std::uint8_t kPassedFrame = 'P';
constexpr std::uint8_t kMemberFrame = 'M';
constexpr std::uint8_t kChunkFrame = 'C';
constexpr std::uint8_t kMemberEndFrame = 'Z';
constexpr std::uint8_t kWalkEndFrame = 'F';
constexpr std::uint32_t kLongestMemberName = 4096;
// More than an MBR's four entries and its logical drives FatPartitions follows.
constexpr std::uint8_t kMostPartitions = 100;
constexpr std::uint32_t kLargestArchiveFrame = kImageHeadBytes + 1024;

bool SendName(std::uint8_t type, const std::string& name) {
  std::vector<std::uint8_t> payload;
  PutText(payload, name.substr(0, kLongestMemberName));
  return WriteFrame(kChildAnswerFd, type, payload);
}

bool SendOutcome(std::uint8_t type, bool failed, const std::string& why) {
  std::vector<std::uint8_t> payload;
  PutU8(payload, failed ? 1 : 0);
  PutText(payload, why.substr(0, 1024));
  return WriteFrame(kChildAnswerFd, type, payload);
}

// Streams the member the reader stands at, its head sent already.
bool SendMember(ArchiveReader& reader) {
  std::vector<std::uint8_t> chunk(kReadChunk);
  while (true) {
    const long count = reader.Read(chunk.data(), chunk.size());
    if (count < 0)
      return SendOutcome(kMemberEndFrame, true, reader.Error());
    if (count == 0)
      return SendOutcome(kMemberEndFrame, false, "");
    if (!WriteFrame(kChildAnswerFd, kChunkFrame, {chunk.data(), static_cast<std::size_t>(count)}))
      return false;
  }
}

int ServeArchive() {
  ArchiveReader reader;
  std::string open_reason;
  const bool opened = reader.Open(kChildImageFd, open_reason);
  Frame request;
  while (ReadRequest(kChildRequestFd, request, kLongestMemberName)) {
    if (!opened) {
      if (!SendOutcome(kWalkEndFrame, true, open_reason))
        return 1;
      continue;
    }
    const auto encrypted = [](const std::string& name) { SendName(kEncryptedFrame, name); };
    std::string reason;
    if (request.type == kListRequest) {
      ForEachImage(
          reader, reason,
          [&reader](archive_entry* entry, const std::vector<std::uint8_t>& head,
                    std::uint64_t claimed, const MemberKind& kind) {
            std::vector<std::uint8_t> payload;
            PutText(payload, MemberName(entry).substr(0, kLongestMemberName));
            PutU64(payload, claimed != 0 ? claimed : head.size());
            PutText(payload, kind.kind);
            std::vector<int> partitions;
            if (kind.kind == "FAT" && !kind.floppy) {
              ForwardMemberSource source(reader, head, claimed != 0 ? claimed : kind.limit);
              partitions = FatPartitions(source);
            }
            if (partitions.size() > kMostPartitions)
              partitions.resize(kMostPartitions);
            PutU8(payload, static_cast<std::uint8_t>(partitions.size()));
            for (const int number : partitions)
              PutU8(payload, static_cast<std::uint8_t>(number));
            WriteFrame(kChildAnswerFd, kImageFrame, payload);
            return false;
          },
          encrypted);
      if (!SendOutcome(kWalkEndFrame, !reason.empty(), reason))
        return 1;
      continue;
    }
    const std::string wanted(request.payload.begin(), request.payload.end());
    bool sent = true;
    const bool found = ForEachImage(
        reader, reason,
        [&](archive_entry* entry, const std::vector<std::uint8_t>& head, std::uint64_t claimed,
            const MemberKind&) {
          const std::string member = MemberName(entry);
          SendName(kPassedFrame, member);
          if (member != wanted)
            return false;
          std::vector<std::uint8_t> payload;
          PutU64(payload, claimed);
          payload.insert(payload.end(), head.begin(), head.end());
          sent = WriteFrame(kChildAnswerFd, kMemberFrame, payload) && SendMember(reader);
          return true;
        },
        [](const std::string&) {});
    if (!sent)
      return 1;
    if (!found && !SendOutcome(kWalkEndFrame, !reason.empty(), reason))
      return 1;
  }
  return 0;
}

// ---- VORN's side ----

// The limits of an archive's decoder child: it may take long over a large
// member, but must keep answering.
ChildLimits ArchiveLimits() {
  ChildLimits limits;
  limits.memory_bytes = 1ull << 30;
  limits.cpu_seconds = 3600;
  return limits;
}

// Starts a decoder child for the archive at path; null with reason.
std::unique_ptr<DecoderChild> StartArchiveChild(const std::string& path, std::string& reason) {
  if (Libarchive(reason) == nullptr)
    return nullptr;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  auto child = std::make_unique<DecoderChild>();
  const bool started = child->Start(fd, true, ArchiveLimits(), ServeArchive, reason);
  close(fd);
  return started ? std::move(child) : nullptr;
}

// The outcome of an 'F' or 'Z' frame: false when it is no outcome.
bool ReadOutcome(const Frame& frame, bool& failed, std::string& why) {
  PayloadReader reader(frame.payload);
  std::uint8_t flag = 0;
  if (!reader.U8(flag) || flag > 1 || !reader.Text(why, 1024) || !reader.AtEnd())
    return false;
  failed = flag == 1;
  return true;
}

bool ReadName(const Frame& frame, std::string& name) {
  PayloadReader reader(frame.payload);
  return reader.Text(name, kLongestMemberName) && reader.AtEnd();
}

// The decoder's failure in words: what went wrong with it or its answers.
std::string DecoderFailure(DecoderChild& child, const std::string& what) {
  std::string failure = child.Finish(true);
  if (failure.empty())
    failure = what;
  return "its decoder failed: " + failure;
}

// The bytes of the member the child streams, frame by frame.
class MemberStream {
 public:
  explicit MemberStream(DecoderChild& child) : child_(child) {}

  // Up to size bytes into buffer: the count, 0 at the member's end, -1 on
  // an error (Error() says).
  long Read(std::uint8_t* buffer, std::size_t size) {
    while (at_ == frame_.payload.size()) {
      if (ended_)
        return 0;
      if (!child_.ReadFrame(frame_, kReadChunk)) {
        error_ = DecoderFailure(child_, "its answer ends inside the member");
        return -1;
      }
      at_ = 0;
      if (frame_.type == kMemberEndFrame) {
        bool failed = false;
        std::string why;
        if (!ReadOutcome(frame_, failed, why)) {
          error_ = DecoderFailure(child_, "it answered nonsense at the member's end");
          return -1;
        }
        frame_.payload.clear();
        if (failed) {
          error_ = why;
          return -1;
        }
        ended_ = true;
        return 0;
      }
      if (frame_.type != kChunkFrame) {
        error_ = DecoderFailure(child_, "it answered a frame of type " +
                                            std::to_string(frame_.type) + " inside the member");
        return -1;
      }
    }
    const std::size_t count = std::min(size, frame_.payload.size() - at_);
    std::memcpy(buffer, frame_.payload.data() + at_, count);
    at_ += count;
    return static_cast<long>(count);
  }

  const std::string& Error() const { return error_; }
  bool Ended() const { return ended_; }

 private:
  DecoderChild& child_;
  Frame frame_;
  std::size_t at_ = 0;
  bool ended_ = false;
  std::string error_;
};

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
  std::unique_ptr<FileBytes> OpenContents(const Directory& dir,
                                          std::string_view dos_name) override {
    return drive_->OpenContents(dir, dos_name);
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
                       std::string& reason, std::vector<std::string>* encrypted) {
  std::unique_ptr<DecoderChild> child = StartArchiveChild(path, reason);
  if (!child)
    return false;
  reason.clear();
  if (!child->SendRequest(kListRequest, {})) {
    reason = DecoderFailure(*child, "it took no request");
    return false;
  }
  Frame frame;
  while (child->ReadFrame(frame, kLargestArchiveFrame)) {
    PayloadReader reader(frame.payload);
    if (frame.type == kImageFrame) {
      ArchiveImage image;
      std::uint8_t count = 0;
      if (!reader.Text(image.name, kLongestMemberName) || !reader.U64(image.bytes) ||
          !reader.Text(image.kind, 64) || !reader.U8(count) || count > kMostPartitions)
        break;
      for (std::uint8_t number = 0; image.partitions.size() < count && reader.U8(number) &&
                                    number >= 1 && number <= kMostPartitions;)
        image.partitions.push_back(number);
      if (image.partitions.size() != count || !reader.AtEnd())
        break;
      images.push_back(std::move(image));
    } else if (frame.type == kEncryptedFrame) {
      std::string name;
      if (!ReadName(frame, name))
        break;
      if (encrypted != nullptr)
        encrypted->push_back(std::move(name));
    } else if (frame.type == kWalkEndFrame) {
      bool failed = false;
      if (!ReadOutcome(frame, failed, reason))
        break;
      // The walk's end, the child's normal end after it.
      child->Finish(true);
      return !failed;
    } else {
      break;
    }
  }
  reason = DecoderFailure(*child, child->Fault().empty() ? "it answered nonsense" : child->Fault());
  return false;
}

ImageOpening OpenArchiveImage(const std::string& path, const std::string& name, int partition) {
  ImageOpening opening;
  // The archive read last goes on from the image taken out last when this
  // one comes after it, so a box reads an archive once, not once per image.
  static ArchiveCursor cursor;
  if (cursor.path != path || !cursor.child || !cursor.child->Running() ||
      cursor.passed.contains(name)) {
    cursor = {};
    cursor.child = StartArchiveChild(path, opening.reason);
    if (!cursor.child) {
      cursor = {};
      return opening;
    }
    cursor.path = path;
  }
  DecoderChild& child = *cursor.child;
  ImageData data;
  Sha256Summer sha256;
  std::string taken;
  bool found = false;
  const std::vector<std::uint8_t> request(name.begin(), name.end());
  Frame frame;
  if (!child.SendRequest(kTakeRequest, request)) {
    opening.reason = DecoderFailure(child, "it took no request");
  } else {
    while (opening.reason.empty() && !found) {
      if (!child.ReadFrame(frame, kLargestArchiveFrame)) {
        opening.reason = DecoderFailure(child, child.Fault().empty() ? "it ended before its answer"
                                                                     : child.Fault());
        break;
      }
      std::string member;
      if (frame.type == kPassedFrame && ReadName(frame, member)) {
        cursor.passed.insert(std::move(member));
      } else if (frame.type == kWalkEndFrame) {
        bool failed = false;
        if (!ReadOutcome(frame, failed, opening.reason))
          opening.reason = DecoderFailure(child, "it answered nonsense");
        else if (!failed)
          opening.reason = "no disk image " + name + " inside";
      } else if (frame.type == kMemberFrame && frame.payload.size() >= 8) {
        PayloadReader reader(frame.payload);
        std::uint64_t claimed = 0;
        reader.U64(claimed);
        data.head.assign(frame.payload.begin() + 8, frame.payload.end());
        // What the member is and may hold, told by VORN from its first bytes.
        const MemberKind kind =
            ClassifyMember(data.head, claimed != 0 ? claimed : data.head.size());
        found = true;
        if (kind.kind.empty()) {
          taken = DecoderFailure(child, "it gave a member that is no disk image");
        } else if (claimed > kind.limit + (kind.floppy ? kFloppyOvershootBytes : 0)) {
          taken = name + " inside claims " + Bytes(claimed) + ", more than " +
                  (kind.floppy ? std::string("a 2.88 MB floppy holds")
                               : "the " + Bytes(kind.limit) + " VORN takes");
        } else {
          MemberStream stream(child);
          taken = TakeOut(stream, name, kind, data, sha256);
          // The member's end must come, for the child to stand at the next.
          std::uint8_t more = 0;
          if (taken.empty() && !stream.Ended() && stream.Read(&more, 1) != 0)
            taken = name + " inside cannot be read (" + stream.Error() + ")";
        }
      } else {
        opening.reason = DecoderFailure(child, "it answered nonsense");
      }
    }
  }
  // A child that failed, or stands at the end, is of no further use.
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
  std::vector<std::string> encrypted;
  ImageOpening opening;
  if (!ListArchiveImages(path, images, opening.reason, &encrypted) && images.empty()) {
    opening.reason = ArchiveName(kind) + " that cannot be read (" + opening.reason + ")";
    return opening;
  }
  if (images.empty()) {
    opening.reason = encrypted.empty()
                         ? ArchiveName(kind) + " with no disk image inside"
                         : ArchiveName(kind) + " whose members are all encrypted, left out: " +
                               EncryptedList(encrypted);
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
  if (opening.drive && !encrypted.empty()) {
    opening.notice += std::string(opening.notice.empty() ? "" : "; ") +
                      "encrypted, left out: " + EncryptedList(encrypted);
  }
  return opening;
}

std::string EncryptedList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names)
    list += (list.empty() ? "" : ", ") + name;
  return list;
}

}  // namespace platform
