/*
 * The box's images read ahead: one pool job an image, a window of them
 * after the one the walk took last. The walk alone touches the window; a
 * job touches only itself until the walk finishes it.
 */
#include "platform/images/images_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "platform/images/fat_image.h"
#include "platform/images/image_drive.h"
#include "platform/images/image_kinds.h"
#include "platform/images/sector_source.h"
#include "platform/pool/sum_pool.h"

namespace platform {

namespace {

// Images larger than this (no floppy's) are opened as before.
constexpr std::uint64_t kMaxAheadImageBytes = std::uint64_t{8} << 20;
// The directories of an image read ahead, at most.
constexpr std::size_t kMaxAheadDirectories = 4096;

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The image's bytes in memory, shared by its volumes, every sector good.
class SharedBytesSource : public SectorSource {
 public:
  explicit SharedBytesSource(SharedBytes bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Bytes() const override { return bytes_->size(); }
  SourceRead Read(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
    std::memcpy(buffer, bytes_->data() + offset, size);
    return {};
  }
  std::string Kind() const override { return "raw"; }

 private:
  SharedBytes bytes_;
};

bool SameFileState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The whole regular file at path, when it holds still while read.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, struct stat& read) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  struct stat after {};
  bool whole = fstat(fd, &read) == 0 && S_ISREG(read.st_mode) && read.st_size > 0 &&
               static_cast<std::uint64_t>(read.st_size) <= kMaxAheadImageBytes;
  if (whole) {
    bytes.resize(static_cast<std::size_t>(read.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done,
                                static_cast<off_t>(done));
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      done += static_cast<std::size_t>(got);
    }
    whole = done == bytes.size() && fstat(fd, &after) == 0 && SameFileState(read, after);
  }
  close(fd);
  return whole;
}

class ImageJob : public PoolJob {
 public:
  ImageJob(BoxImageSource source, std::shared_ptr<const ContentRequest> request)
      : source_(std::move(source)), request_(std::move(request)) {
    // A floppy's bytes, at most, while it waits.
    budget_bytes = std::size_t{2} << 20;
  }

  void Run() override {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    if (!ReadWholeFile(source_.path, *bytes, read_))
      return;
    const SharedBytes shared = bytes;
    const std::span<const std::uint8_t> head(
        bytes->data(), std::min<std::size_t>(bytes->size(), kImageHeadBytes));
    const ImageByteReader read = [&](std::uint64_t offset, std::uint8_t* buffer,
                                     std::size_t size) {
      if (offset > shared->size() || size > shared->size() - offset)
        return false;
      std::memcpy(buffer, shared->data() + offset, size);
      return true;
    };
    if (TellImageKind(head, bytes->size(), read).format != ImageFormat::Fat)
      return;
    std::string reason;
    std::unique_ptr<FatImage> image =
        FatImage::Open(std::make_unique<SharedBytesSource>(shared), source_.partition, reason);
    std::unique_ptr<FatImage> scratch =
        FatImage::Open(std::make_unique<SharedBytesSource>(shared), source_.partition, reason);
    if (!image || !scratch)
      return;
    Sha256Summer image_summer;
    image_summer.Add(shared->data(), shared->size());
    ImageDrive::AheadTable sums;
    SumFiles(*scratch, sums);
    auto drive = std::make_unique<ImageDrive>(std::move(image), source_.path);
    drive->SetSummedAhead(std::move(sums), HexText(image_summer.Finish()), request_->with_sha256);
    drive_ = std::move(drive);
  }

  bool Is(const std::string& path, int partition) const {
    return source_.path == path && source_.partition == partition;
  }

  // The drive read, while its file is still as it was read.
  std::unique_ptr<Drive> TakeDrive() {
    struct stat now {};
    if (!drive_ || stat(source_.path.c_str(), &now) != 0 || !SameFileState(read_, now))
      return nullptr;
    return std::move(drive_);
  }

 private:
  // Sums every file the directories of image hold, as read unclaimed.
  void SumFiles(FatImage& image, ImageDrive::AheadTable& sums) {
    ContentSummer summer;
    summer.SetWithSha256(request_->with_sha256);
    std::vector<std::uint32_t> directories = {image.RootCluster()};
    std::unordered_set<std::uint32_t> seen = {image.RootCluster()};
    std::vector<FatDirEntry> entries;
    std::vector<std::uint8_t> kept;
    for (std::size_t next = 0; next < directories.size(); ++next) {
      image.ReadDirectory(directories[next], entries);
      for (const FatDirEntry& entry : entries) {
        if ((entry.attr & kAttrVolumeId) != 0 || entry.name[0] == '.')
          continue;
        if ((entry.attr & kAttrDirectory) != 0) {
          const std::uint32_t cluster = image.DirectoryCluster(entry.first_cluster);
          if (directories.size() < kMaxAheadDirectories && seen.insert(cluster).second)
            directories.push_back(cluster);
          continue;
        }
        const std::uint64_t key = ImageDrive::AheadKey(entry.first_cluster, entry.size);
        if (!sums.contains(key))
          SumFile(image, entry, summer, kept, sums);
      }
      SumPool::Shared().RestPoint();
    }
  }

  void SumFile(FatImage& image, const FatDirEntry& entry, ContentSummer& summer,
               std::vector<std::uint8_t>& kept, ImageDrive::AheadTable& sums) {
    const bool keep = request_->keep_bytes > 0 && request_->worth_keeping &&
                      entry.size <= request_->keep_bytes;
    kept.clear();
    const FatFileRead read =
        image.ReadFile(entry.first_cluster, entry.size, false,
                       [&](const std::uint8_t* data, std::size_t bytes) {
                         summer.Add(data, bytes);
                         if (keep)
                           kept.insert(kept.end(), data, data + bytes);
                       });
    const ContentSums file_sums = summer.Finish();
    if (!read.whole)
      return;
    ImageDrive::AheadSums& ahead = sums[ImageDrive::AheadKey(entry.first_cluster, entry.size)];
    ahead.sums = file_sums;
    ahead.looked_at = keep;
    ahead.worth_keeping = keep && request_->worth_keeping(kept);
  }

  BoxImageSource source_;
  std::shared_ptr<const ContentRequest> request_;
  struct stat read_ {};
  std::unique_ptr<ImageDrive> drive_;
};

// The box's images and the window read ahead: jobs_[k] is the image at
// first_ + k.
struct ImagesAhead {
  std::vector<BoxImageSource> images;
  std::shared_ptr<const ContentRequest> request;
  std::size_t next = 0;  // the first image not taken
  std::size_t first = 0;
  std::vector<std::shared_ptr<ImageJob>> jobs;
};

ImagesAhead& State() {
  static ImagesAhead state;
  return state;
}

// Images read ahead at a time: one for each worker and two more, so the
// workers are kept busy while the walk takes them.
std::size_t WindowImages() {
  return static_cast<std::size_t>(SumPool::Shared().Workers()) + 2;
}

void LetGo(const std::shared_ptr<ImageJob>& job) {
  SumPool& pool = SumPool::Shared();
  pool.Release(job);
  pool.Finish(job);
}

// Posts the images of the window not posted yet.
void FillWindow() {
  ImagesAhead& state = State();
  if (!state.request)
    return;
  std::vector<PoolJobPtr> posted;
  while (state.first + state.jobs.size() < state.images.size() &&
         state.jobs.size() < WindowImages()) {
    auto job = std::make_shared<ImageJob>(state.images[state.first + state.jobs.size()],
                                          state.request);
    state.jobs.push_back(job);
    posted.push_back(std::move(job));
  }
  SumPool::Shared().PostAll(posted);
}

}  // namespace

void ResetImagesAhead(std::vector<BoxImageSource> images) {
  ImagesAhead& state = State();
  for (const std::shared_ptr<ImageJob>& job : state.jobs)
    LetGo(job);
  state = {};
  state.images = std::move(images);
}

void StartImagesAhead(const ContentRequest& request) {
  ImagesAhead& state = State();
  if (state.request || state.images.size() < 2 || !SumPool::Shared().Enabled())
    return;
  state.request = std::make_shared<const ContentRequest>(request);
  state.first = state.next;
  FillWindow();
}

std::unique_ptr<Drive> TakeImageAhead(const std::string& path, int partition) {
  ImagesAhead& state = State();
  std::size_t at = state.next;
  while (at < state.images.size() &&
         !(state.images[at].path == path && state.images[at].partition == partition))
    ++at;
  if (at == state.images.size())
    return nullptr;
  state.next = at + 1;
  if (!state.request)
    return nullptr;
  // The images passed by are let go of, up to the one taken.
  std::unique_ptr<Drive> drive;
  while (!state.jobs.empty() && state.first <= at) {
    const std::shared_ptr<ImageJob> job = std::move(state.jobs.front());
    state.jobs.erase(state.jobs.begin());
    if (state.first == at && SumPool::Shared().Finish(job))
      drive = job->TakeDrive();
    LetGo(job);
    ++state.first;
  }
  state.first = state.next;
  FillWindow();
  return drive;
}

}  // namespace platform
