// A host drive's files summed ahead on the pool.
#include "platform/hostfs/contents_ahead.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Reads of a file whose sums are taken one after another, and of one
// large enough for them to be taken side by side.
constexpr std::size_t kSmallChunkBytes = std::size_t{1} << 18;
constexpr std::size_t kLargeChunkBytes = std::size_t{2} << 20;
// What a result holds beside any bytes kept, for the budget.
constexpr std::size_t kResultBytes = 512;
// Files queued that the record's next read looks among.
constexpr std::size_t kLookedAmong = 64;

}  // namespace

class ContentsAhead::FileJob : public PoolJob {
 public:
  FileJob(HostFdPtr dir, std::string_view host_name, std::uint64_t size,
          std::shared_ptr<const ContentRequest> request)
      : dir_(std::move(dir)), host_name_(host_name), request_(std::move(request)) {
    keep_ = request_->keep_bytes > 0 && request_->worth_keeping && size <= request_->keep_bytes;
    chunk_bytes_ = size >= kSideBySideBytes ? kLargeChunkBytes : kSmallChunkBytes;
    budget_bytes = kResultBytes + static_cast<std::size_t>(
                                      keep_ ? size : std::min<std::uint64_t>(size, chunk_bytes_));
  }

  void Run() override {
    static thread_local ContentSummer summer;
    summer.SetWithSha256(request_->with_sha256);
    try {
      Sum(summer);
    } catch (...) {
      summer.Finish();  // starts again empty for the next file
      throw;
    }
  }

  bool Is(int dir_fd, std::string_view host_name) const {
    return dir_->Get() == dir_fd && host_name == host_name_;
  }
  const std::string& HostName() const { return host_name_; }
  SummedContents& Contents() { return contents_; }
  const struct stat& Opened() const { return opened_; }

 private:
  void Sum(ContentSummer& summer) {
    SumPool& pool = SumPool::Shared();
    std::vector<std::uint8_t>& kept = contents_.kept;
    bool keep = keep_;
    contents_.result = ReadHostFile(
        dir_->Get(), host_name_.c_str(), chunk_bytes_,
        [&](const std::uint8_t* data, std::size_t bytes) {
          if (keep && kept.size() + bytes <= request_->keep_bytes) {
            kept.insert(kept.end(), data, data + bytes);
            return;
          }
          if (keep) {
            // Grown past what is kept: summed as it comes from here on.
            keep = false;
            AddSideBySide(summer, kept.data(), kept.size());
            std::vector<std::uint8_t>().swap(kept);
          }
          AddSideBySide(summer, data, bytes);
          pool.RestPoint();
        },
        opened_);
    if (keep) {
      AddSideBySide(summer, kept.data(), kept.size());
      contents_.looked_at = contents_.result.state == ContentState::Read;
      if (!contents_.looked_at || !request_->worth_keeping(kept))
        std::vector<std::uint8_t>().swap(kept);
    }
    contents_.sums = summer.Finish();
  }

  HostFdPtr dir_;
  std::string host_name_;
  std::shared_ptr<const ContentRequest> request_;
  bool keep_ = false;
  std::size_t chunk_bytes_ = kSmallChunkBytes;
  SummedContents contents_;
  struct stat opened_ {};
};

ContentsAhead::~ContentsAhead() {
  NewSearch();
}

void ContentsAhead::Start(const ContentRequest& request) {
  NewSearch();
  request_ = std::make_shared<const ContentRequest>(request);
}

void ContentsAhead::NewSearch() {
  SumPool& pool = SumPool::Shared();
  for (const std::shared_ptr<FileJob>& job : queued_)
    pool.Release(job);
  // None still under way outlives its drive.
  for (const std::shared_ptr<FileJob>& job : queued_)
    pool.Finish(job);
  queued_.clear();
  posted_ = 0;
}

void ContentsAhead::Queue(const HostFdPtr& dir, std::string_view host_name, std::uint64_t size) {
  queued_.push_back(std::make_shared<FileJob>(dir, host_name, size, request_));
}

void ContentsAhead::PostQueued() {
  if (posted_ == queued_.size())
    return;
  std::vector<PoolJobPtr> jobs(queued_.begin() + static_cast<std::ptrdiff_t>(posted_),
                               queued_.end());
  SumPool::Shared().PostAll(jobs);
  posted_ = queued_.size();
}

bool ContentsAhead::Take(int dir_fd, std::string_view host_name, SummedContents& out) {
  const std::size_t looked = std::min(queued_.size(), kLookedAmong);
  std::size_t at = 0;
  while (at < looked && !queued_[at]->Is(dir_fd, host_name))
    ++at;
  if (at == looked)
    return false;
  SumPool& pool = SumPool::Shared();
  // The files before it were passed by.
  for (std::size_t i = 0; i < at; ++i)
    pool.Release(queued_[i]);
  queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(at));
  const std::shared_ptr<FileJob> job = std::move(queued_.front());
  queued_.pop_front();
  posted_ -= std::min(posted_, at + 1);
  const bool ready = pool.Finish(job) && job->Contents().result.state == ContentState::Read &&
                     HostFileUnchanged(dir_fd, job->HostName().c_str(), job->Opened());
  if (ready) {
    SummedContents& contents = job->Contents();
    out.result = std::move(contents.result);
    out.sums = contents.sums;
    out.looked_at = contents.looked_at;
    std::swap(out.kept, contents.kept);
  }
  pool.Release(job);
  return ready;
}

}  // namespace platform
