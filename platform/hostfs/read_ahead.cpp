/*
 * The readers, the table of directories read ahead and the shared status
 * work of one large directory. Every member the threads share is touched
 * only under mutex_; a reader lets go of it while it reads.
 */
#include "platform/hostfs/read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>
#include <system_error>

#include "platform/dos/dos.h"

namespace platform {

namespace {

// Runs before each directory a reader reads; for tests.
std::atomic<void (*)()> before_reader_read_hook{nullptr};

}  // namespace

namespace {

// Entries looked at in one piece of shared status work.
constexpr std::size_t kStatChunkEntries = 1024;

// Descriptors a reader has open at once: the directory it reads, and its
// own look at a large one the walk shares out.
constexpr long kDescriptorsPerReader = 2;
// The fewest parents' descriptors worth reading ahead with.
constexpr long kLeastHeldDescriptors = 16;

// The descriptors the process's limit leaves above the reserve.
long SpareDescriptors() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > static_cast<rlim_t>(LONG_MAX))
    return LONG_MAX;
  return static_cast<long>(limit.rlim_cur) - ReadAhead::kDescriptorReserve;
}

// The readers the spare descriptors make room for: all of them with some
// parents to hold, or none.
int ReadersWithin(int readers, long spare) {
  readers = std::max(readers, 0);
  const long needed = readers * kDescriptorsPerReader + kLeastHeldDescriptors;
  return spare >= needed ? readers : 0;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Every ReadAhead with readers, so that a fork finds them all (taken
// before any ReadAhead's own mutex);
// never destroyed, as the machine that holds the drives outlives statics.
std::mutex registry_mutex;
std::vector<ReadAhead*>& Registry() {
  static auto* instances = new std::vector<ReadAhead*>();
  return *instances;
}

// A child of fork (the printer's device runs there, and a test's death
// test) gets only the thread that forked, and the allocators of the
// sanitizers, unlike the C library's, are not left whole for it while other
// threads have used them: so the readers end before a fork, their work kept,
// and start again after it in the parent.
void PrepareFork() {
  registry_mutex.lock();
  for (ReadAhead* read_ahead : Registry())
    read_ahead->StopReadersForFork();
}

void ResumeParentAfterFork() {
  for (ReadAhead* read_ahead : Registry())
    read_ahead->RestartReadersAfterFork();
  registry_mutex.unlock();
}

void ResumeChildAfterFork() {
  registry_mutex.unlock();
}

const std::string& KeyOf(const std::string& key) {
  return key;
}

template <typename Value>
const std::string& KeyOf(const std::pair<const std::string, Value>& entry) {
  return entry.first;
}

}  // namespace

std::string ChildDosPath(const std::string& dos_path, std::string_view dos_name) {
  std::string child = dos_path;
  if (child.empty() || child.back() != '\\')
    child += '\\';
  child += dos_name;
  return child;
}

bool SameDirectoryState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         SameTime(a.st_mtim, b.st_mtim) && SameTime(a.st_ctim, b.st_ctim);
}

bool DirectoryChain::Holds(const HostDirectoryKey& other) const {
  for (const DirectoryChain* link = this; link != nullptr; link = link->up.get()) {
    if (link->key == other)
      return true;
  }
  return false;
}

std::size_t DirectoryRead::MemoryBytes() const {
  return sizeof(*this) + names.MemoryBytes() + entries.capacity() * sizeof(HostEntryStatus);
}

ReadAhead::ReadAhead(int readers, dev_t root_device,
                     const std::function<void(std::string_view dos_path)>* before_read)
    : readers_(ReadersWithin(readers, SpareDescriptors())),
      max_held_descriptors_(std::min(
          kMaxHeldDescriptors, SpareDescriptors() - readers_ * kDescriptorsPerReader)),
      before_read_(before_read),
      root_device_(root_device),
      hidden_(std::make_shared<const HiddenHostFiles>()) {
  if (Enabled()) {
    const std::lock_guard<std::mutex> registry(registry_mutex);
    Registry().push_back(this);
  }
}

ReadAhead::~ReadAhead() {
  if (Enabled()) {
    const std::lock_guard<std::mutex> registry(registry_mutex);
    std::erase(Registry(), this);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
}

void ReadAhead::StartReaders() {
  if (!threads_.empty() || readers_ == 0)
    return;
  static std::once_flag fork_handlers;
  std::call_once(fork_handlers,
                 [] { pthread_atfork(PrepareFork, ResumeParentAfterFork, ResumeChildAfterFork); });
  // The readers take no signals: they stay with the thread the program runs on.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    for (int i = 0; i < readers_; ++i) {
      threads_.emplace_back([this] {
        pthread_setname_np(pthread_self(), "vorn-reader");
        std::vector<ReadJob> jobs;
        try {
          NameReadBuffers buffers;
          PackedTimes times;
          Reader(buffers, times, jobs);
        } catch (const std::bad_alloc&) {
          ReaderOutOfMemory(jobs);
        }
      });
    }
  } catch (const std::system_error&) {
    // Fewer readers than asked for; the walk reads what they do not.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool ReadAhead::Wanted(const std::string& dos_path) const {
  return dos_path > last_visit_ && !queued_.contains(dos_path) && !under_way_.contains(dos_path) &&
         !table_.contains(dos_path);
}

void ReadAhead::WakeReaders(std::size_t reads) {
  if (reads >= static_cast<std::size_t>(readers_)) {
    work_.notify_all();
    return;
  }
  for (std::size_t i = 0; i < reads; ++i)
    work_.notify_one();
}

bool ReadAhead::TableFull() const {
  return table_full_;
}

bool ReadAhead::NoteTableBytes() {
  // Readers stop at half the budget and go on once an eighth of it is free
  // again, so that they are not woken for every directory the walk takes.
  if (!table_full_ && table_bytes_ >= budget_bytes_ / 2) {
    table_full_ = true;
  } else if (table_full_ && table_bytes_ < budget_bytes_ / 8 * 3) {
    table_full_ = false;
    return true;
  }
  return false;
}

bool ReadAhead::NothingBetween(const std::string& low, const std::string& high) const {
  const auto holds_between = [&](const auto& ordered) {
    const auto at = ordered.lower_bound(low);
    return at != ordered.end() && KeyOf(*at) <= high;
  };
  return !holds_between(queued_) && !holds_between(table_) && !holds_between(under_way_);
}

void ReadAhead::Queue(std::vector<std::pair<std::string, PendingRead>>& reads) {
  if (!Enabled() || reads.empty())
    return;
  // When nothing known lies between the lowest path and the highest, none
  // of them needs looking for (the pieces of a large directory come so).
  const auto [lowest, highest] = std::minmax_element(
      reads.begin(), reads.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::string low = lowest->first;
  const std::string high = highest->first;
  std::size_t queued = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (threads_.empty())
      StartReaders();
    const std::size_t size_before = queued_.size();
    const bool all_new = NothingBetween(low, high);
    auto hint = queued_.lower_bound(reads.front().first);
    for (auto& read : reads) {
      if (read.first > last_visit_ && (all_new || Wanted(read.first))) {
        // In order, each goes just before the one after the last.
        hint = std::next(queued_.emplace_hint(hint, std::move(read.first), std::move(read.second)));
      }
    }
    queued = queued_.size() - size_before;
  }
  reads.clear();
  WakeReaders(queued);
}

void ReadAhead::DropAll() {
  queued_.clear();
  table_.clear();
  table_bytes_ = 0;
  last_visit_.clear();
  ++walk_;
}

void ReadAhead::DropBefore(const std::string& dos_path) {
  // The walk goes in ascending order: what it has passed is at the front.
  while (!queued_.empty() && queued_.begin()->first < dos_path)
    queued_.erase(queued_.begin());
  while (!table_.empty() && table_.begin()->first < dos_path) {
    table_bytes_ -= table_.begin()->second->MemoryBytes();
    table_.erase(table_.begin());
  }
}

std::unique_ptr<DirectoryRead> ReadAhead::Take(const std::string& dos_path) {
  if (!Enabled())
    return nullptr;
  const bool new_walk = dos_path < walk_at_;
  walk_at_ = dos_path;
  if (new_walk)
    taken_.clear();
  while (!taken_.empty() && taken_.front().first < dos_path)
    taken_.pop_front();
  std::unique_ptr<DirectoryRead> read;
  if (!taken_.empty() && taken_.front().first == dos_path) {
    read = std::move(taken_.front().second);
    taken_.pop_front();
    return read;
  }
  bool room_made = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The walk's last visit under the lock is never past walk_at_.
    if (new_walk)
      DropAll();
    DropBefore(dos_path);
    last_visit_ = dos_path;
    finished_.wait(lock, [&] { return !under_way_.contains(dos_path); });
    ThrowIfOutOfMemory();
    // Nothing before dos_path is left, nor comes in while the walk waits.
    if (!table_.empty() && table_.begin()->first == dos_path) {
      read = std::move(table_.begin()->second);
      table_bytes_ -= read->MemoryBytes();
      table_.erase(table_.begin());
    }
    // Not read yet: the walk reads it itself.
    if (!queued_.empty() && queued_.begin()->first == dos_path)
      queued_.erase(queued_.begin());
    if (taken_.empty())
      TakeAhead();
    room_made = NoteTableBytes();
  }
  // Only readers waiting for room need waking.
  if (room_made)
    work_.notify_all();
  return read;
}

void ReadAhead::TakeAhead() {
  // The front of the table holds the next directories the walk will visit
  // that are read; some between them may be still to come.
  std::size_t bytes = 0;
  while (!table_.empty() && taken_.size() < kTakenAhead && bytes < budget_bytes_ / 16) {
    auto node = table_.extract(table_.begin());
    const std::size_t read_bytes = node.mapped()->MemoryBytes();
    table_bytes_ -= read_bytes;
    bytes += read_bytes;
    taken_.emplace_back(std::move(node.key()), std::move(node.mapped()));
  }
}

void ReadAhead::SetHidden(const HiddenHostFiles& hidden) {
  std::lock_guard<std::mutex> lock(mutex_);
  hidden_ = std::make_shared<const HiddenHostFiles>(hidden);
  ++hidden_version_;
}

void ReadAhead::SetRootDevice(dev_t device) {
  std::lock_guard<std::mutex> lock(mutex_);
  root_device_ = device;
}

void ReadAhead::SetBudgetBytes(std::size_t budget_bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    budget_bytes_ = budget_bytes;
    table_full_ = table_bytes_ >= budget_bytes_ / 2;
  }
  work_.notify_all();
}

std::size_t ReadAhead::HeldBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return table_bytes_;
}

void ReadAhead::WaitUntilIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] { return under_way_.empty() && (queued_.empty() || TableFull()); });
}

void ReadAhead::Reader(NameReadBuffers& buffers, PackedTimes& times, std::vector<ReadJob>& jobs) {
  std::vector<std::unique_ptr<DirectoryRead>> reads;
  std::vector<std::pair<std::string, PendingRead>> found;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] {
      return stopping_ || StatChunkWaiting() || (!queued_.empty() && !TableFull());
    });
    if (stopping_)
      return;
    if (!RunStatWork(lock, times, true))
      ReadBatch(lock, buffers, jobs, reads, found);
  }
}

void ReadAhead::ReaderOutOfMemory(std::vector<ReadJob>& jobs) {
  // The reader stops; the walk ends the program at its next look (its
  // lock was let go of as the exception left Reader).
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const ReadJob& job : jobs)
    under_way_.erase(job.dos_path);
  jobs.clear();
  out_of_memory_ = true;
  finished_.notify_all();
}

void ReadAhead::ThrowIfOutOfMemory() {
  if (out_of_memory_ && !thrown_for_memory_) {
    thrown_for_memory_ = true;
    throw std::bad_alloc();
  }
}

void ReadAhead::ReadBatch(std::unique_lock<std::mutex>& lock, NameReadBuffers& buffers,
                          std::vector<ReadJob>& jobs,
                          std::vector<std::unique_ptr<DirectoryRead>>& reads,
                          std::vector<std::pair<std::string, PendingRead>>& found) {
  // A long queue is taken a few at a time, so that readers of small
  // directories take the lock less often.
  const std::size_t batch = std::clamp<std::size_t>(
      queued_.size() / (4 * static_cast<std::size_t>(readers_)), 1, kMaxBatch);
  jobs.clear();
  while (jobs.size() < batch && !queued_.empty()) {
    auto node = queued_.extract(queued_.begin());
    // Half the budget for the table, half for the reads under way, so the
    // two together stay within it.
    jobs.push_back({node.key(), std::move(node.mapped()), hidden_, hidden_version_, root_device_,
                    budget_bytes_ / 2 / static_cast<std::size_t>(readers_) / batch});
    under_way_.insert(jobs.back().dos_path);
  }
  const std::uint64_t walk = walk_;
  lock.unlock();

  reads.clear();
  found.clear();
  for (ReadJob& job : jobs) {
    if (void (*hook)() = before_reader_read_hook.load())
      hook();
    reads.push_back(ReadOne(job, buffers, found));
    job.pending = {};
  }

  lock.lock();
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    under_way_.erase(jobs[k].dos_path);
    if (reads[k] && walk == walk_ && jobs[k].dos_path >= last_visit_) {
      table_bytes_ += reads[k]->MemoryBytes();
      NoteTableBytes();
      // Reads mostly finish in the order they were queued.
      table_.emplace_hint(table_.end(), std::move(jobs[k].dos_path), std::move(reads[k]));
    }
  }
  std::size_t queued = 0;
  for (auto& subdirectory : found) {
    if (walk == walk_ && Wanted(subdirectory.first)) {
      queued_.emplace(std::move(subdirectory.first), std::move(subdirectory.second));
      ++queued;
    }
  }
  found.clear();
  finished_.notify_all();
  // This reader takes one of them itself.
  if (queued > 1)
    WakeReaders(queued - 1);
  // What was not kept is let go of without the lock held.
  lock.unlock();
  reads.clear();
  jobs.clear();
  lock.lock();
}

void ReadAhead::StopReadersForFork() {
  stopped_for_fork_ = !threads_.empty();
  if (!stopped_for_fork_)
    return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
  threads_.clear();
  const std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
}

void ReadAhead::RestartReadersAfterFork() {
  if (!stopped_for_fork_)
    return;
  stopped_for_fork_ = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    StartReaders();
  }
  work_.notify_all();
}

std::unique_ptr<DirectoryRead> ReadAhead::ReadOne(
    const ReadJob& job, NameReadBuffers& buffers,
    std::vector<std::pair<std::string, PendingRead>>& found) {
  if (before_read_ != nullptr && *before_read_)
    (*before_read_)(job.dos_path);
  const int fd = openat(job.pending.parent->Get(), job.pending.host_name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  auto read = std::make_unique<DirectoryRead>();
  struct stat& dir_stat = read->dir_stat;
  // Another file system, or a directory on the way to this one: the walk
  // lists it empty or does not enter it, and reads nothing of it.
  if (fstat(fd, &dir_stat) != 0 || dir_stat.st_dev != job.root_device ||
      job.pending.above->Holds({dir_stat.st_dev, dir_stat.st_ino})) {
    close(fd);
    return nullptr;
  }
  std::vector<std::string_view> hidden_here;
  HiddenNamesIn(*job.hidden, dir_stat.st_dev, dir_stat.st_ino, hidden_here);
  int read_errno = 0;
  // A directory too large for the table is left to the walk.
  clock_gettime(CLOCK_REALTIME, &read->read_start);
  if (!ReadHostNames(fd, hidden_here, buffers, read->names, read_errno, job.max_bytes)) {
    close(fd);
    return nullptr;
  }
  read->entries.resize(read->names.Count());
  for (std::size_t i = 0; i < read->names.Count(); ++i)
    read->entries[i] = StatHostEntry(fd, read->names, i);
  read->hidden_version = job.hidden_version;
  NoteSubdirectories(job.dos_path, job, fd, *read, found);
  return read;
}

void ReadAhead::NoteSubdirectories(const std::string& dos_path, const ReadJob& job, int fd,
                                   DirectoryRead& read,
                                   std::vector<std::pair<std::string, PendingRead>>& found) {
  // found may hold the subdirectories of other reads already: only those
  // added here are this directory's.
  const std::size_t first = found.size();
  for (std::size_t i = 0; i < read.names.Count(); ++i) {
    const HostEntryStatus& status = read.entries[i];
    if (!status.present || (status.attr & kAttrDirectory) == 0)
      continue;
    read.has_subdirectories = true;
    std::string path = ChildDosPath(dos_path, read.names.DosNameOf(i).View());
    if (path.size() <= kMaxDosPathChars)
      found.push_back({std::move(path), {nullptr, nullptr, std::string(read.names.HostName(i))}});
  }
  if (found.size() == first || held_descriptors_.load() >= max_held_descriptors_) {
    found.resize(first);
    close(fd);
    return;
  }
  ++held_descriptors_;
  std::atomic<long>* held = &held_descriptors_;
  const HostFdPtr handle(new HostFd(fd), [held](const HostFd* kept) {
    delete kept;
    --*held;
  });
  const auto chain = std::make_shared<const DirectoryChain>(
      DirectoryChain{{read.dir_stat.st_dev, read.dir_stat.st_ino}, job.pending.above});
  for (std::size_t k = first; k < found.size(); ++k) {
    found[k].second.parent = handle;
    found[k].second.above = chain;
  }
  read.subdirectories_queued = true;
}

bool ReadAhead::StatChunkWaiting() const {
  return stat_job_ != nullptr && stat_job_->next_chunk < stat_job_->chunks;
}

bool ReadAhead::RunStatWork(std::unique_lock<std::mutex>& lock, PackedTimes& times,
                            bool own_descriptor) {
  if (!StatChunkWaiting())
    return false;
  StatJob& job = *stat_job_;
  // The caller of StatEntries waits meanwhile, so TZ stays as it is.
  times.NoteTimeZone();
  ++job.workers;
  lock.unlock();
  // Threads that share one descriptor contend for it in the kernel, so a
  // reader looks through one of its own.
  int fd = job.dir_fd;
  if (own_descriptor) {
    const int own = openat(job.dir_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (own >= 0)
      fd = own;
  }
  lock.lock();
  while (job.next_chunk < job.chunks) {
    const std::size_t chunk = job.next_chunk++;
    lock.unlock();
    const std::size_t begin = chunk * kStatChunkEntries;
    const std::size_t end = std::min(job.indexes->size(), begin + kStatChunkEntries);
    bool failed = false;
    try {
      for (std::size_t k = begin; k < end; ++k) {
        const std::uint32_t i = (*job.indexes)[k];
        FillFoundEntry(StatHostEntry(fd, *job.names, i), job.found[k], &times);
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    lock.lock();
    ++job.chunks_done;
    if (failed) {
      // The pieces left are given up; the caller ends the program once
      // every thread has let go of the job.
      out_of_memory_ = true;
      job.chunks_done += job.chunks - job.next_chunk;
      job.next_chunk = job.chunks;
    }
  }
  if (fd != job.dir_fd)
    close(fd);
  if (--job.workers == 0 && job.chunks_done == job.chunks)
    finished_.notify_all();
  return true;
}

void ReadAhead::StatEntries(int dir_fd, const DirectoryNames& names,
                            const std::vector<std::uint32_t>& indexes, FoundEntry* found,
                            PackedTimes& times) {
  if (!Enabled() || indexes.size() < kSharedStatEntries) {
    times.NoteTimeZone();
    for (std::size_t k = 0; k < indexes.size(); ++k) {
      FillFoundEntry(StatHostEntry(dir_fd, names, indexes[k]), found[k], &times);
    }
    return;
  }
  StatJob job;
  job.dir_fd = dir_fd;
  job.names = &names;
  job.indexes = &indexes;
  job.found = found;
  job.chunks = (indexes.size() + kStatChunkEntries - 1) / kStatChunkEntries;
  std::unique_lock<std::mutex> lock(mutex_);
  StartReaders();
  stat_job_ = &job;
  work_.notify_all();
  RunStatWork(lock, times, false);
  finished_.wait(lock, [&] { return job.chunks_done == job.chunks && job.workers == 0; });
  stat_job_ = nullptr;
  ThrowIfOutOfMemory();
}

void SetBeforeReaderReadHookForTests(void (*hook)()) {
  before_reader_read_hook.store(hook);
}

}  // namespace platform
