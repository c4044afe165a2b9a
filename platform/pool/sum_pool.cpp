/*
 * The pool's workers, queue, budget and side-by-side groups. Everything
 * the threads share is under mutex_; one condition tells every change.
 */
#include "platform/pool/sum_pool.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <system_error>

namespace platform {

namespace {

thread_local bool on_worker = false;

void PrepareFork() {
  SumPool::Shared().RestForFork();
}
void ResumeParent() {
  SumPool::Shared().ResumeAfterFork(false);
}
void ResumeChild() {
  SumPool::Shared().ResumeAfterFork(true);
}

// Bytes of one piece summed side by side.
constexpr std::size_t kSideBySidePieceBytes = std::size_t{2} << 20;

}  // namespace

SumPool& SumPool::Shared() {
  static SumPool* pool = new SumPool();
  return *pool;
}

void SumPool::SetWorkers(int workers) {
  const std::lock_guard<std::mutex> lock(mutex_);
  workers_ = std::clamp(workers, 0, kMaxWorkers);
}

void SumPool::StartThreads() {
  if (static_cast<int>(threads_.size()) >= workers_ || in_child_)
    return;
  static std::once_flag fork_handlers;
  std::call_once(fork_handlers, [] { pthread_atfork(PrepareFork, ResumeParent, ResumeChild); });
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    while (static_cast<int>(threads_.size()) < workers_) {
      const int index = static_cast<int>(threads_.size());
      threads_.emplace_back([this, index] {
        pthread_setname_np(pthread_self(), "vorn-summer");
        on_worker = true;
        Worker(index);
      });
    }
  } catch (const std::system_error&) {
    // Fewer workers than asked for; the posters do what they do not.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool SumPool::JobFits(const PoolJob& job) const {
  return held_bytes_ == 0 || job.budget_bytes <= budget_bytes_ - std::min(held_bytes_, budget_bytes_);
}

bool SumPool::SideTaskWaiting() const {
  return std::any_of(groups_.begin(), groups_.end(),
                     [](const Group* group) { return !group->unclaimed.empty(); });
}

template <typename Done>
void SumPool::WaitResting(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                          Done done) {
  if (!on_worker) {
    condition.wait(lock, done);
    return;
  }
  --busy_;
  if (resting_ || idle_waiters_ > 0)
    done_.notify_all();
  condition.wait(lock, [&] { return !resting_ && done(); });
  ++busy_;
}

void SumPool::WakeForFront() {
  if (queue_.empty() || !JobFits(*queue_.front()))
    return;
  // A thread beyond the workers asked for takes nothing: all are woken then.
  if (static_cast<int>(threads_.size()) > workers_)
    work_.notify_all();
  else
    work_.notify_one();
}

void SumPool::Worker(int index) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Past its start (where the thread's own set-up allocates): a fork may
  // now find it waiting.
  ++entered_;
  if (resting_)
    done_.notify_all();
  for (;;) {
    // Idle, a worker holds nothing a fork waits for.
    work_.wait(lock, [&] {
      return !resting_ && index < workers_ &&
             (SideTaskWaiting() || (!queue_.empty() && JobFits(*queue_.front())));
    });
    ++busy_;
    if (SideTaskWaiting())
      RunSideTask(lock);
    else
      RunFrontJob(lock);
    --busy_;
    if (resting_ || idle_waiters_ > 0)
      done_.notify_all();
  }
}

void SumPool::RunFrontJob(std::unique_lock<std::mutex>& lock) {
  const PoolJobPtr job = std::move(queue_.front());
  queue_.pop_front();
  job->state_ = PoolJob::State::Running;
  job->holds_budget_ = true;
  held_bytes_ += job->budget_bytes;
  WakeForFront();
  lock.unlock();
  bool ran = true;
  try {
    job->Run();
  } catch (...) {
    ran = false;
  }
  lock.lock();
  job->state_ = ran ? PoolJob::State::Done : PoolJob::State::Failed;
  if (job->release_when_done_ && job->holds_budget_) {
    // Its poster let go of it while it ran.
    held_bytes_ -= job->budget_bytes;
    job->holds_budget_ = false;
    WakeForFront();
  }
  done_.notify_all();
}

void SumPool::RunSideTask(std::unique_lock<std::mutex>& lock) {
  for (Group* group : groups_) {
    if (group->unclaimed.empty())
      continue;
    const std::function<void()>* task = group->unclaimed.back();
    group->unclaimed.pop_back();
    ++group->running;
    lock.unlock();
    std::exception_ptr error;
    try {
      (*task)();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !group->error)
      group->error = error;
    --group->running;
    done_.notify_all();
    return;
  }
}

void SumPool::Post(const PoolJobPtr& job) {
  PostAll(std::span<const PoolJobPtr>(&job, 1));
}

void SumPool::PostAll(std::span<const PoolJobPtr> jobs) {
  if (jobs.empty())
    return;
  const std::lock_guard<std::mutex> lock(mutex_);
  StartThreads();
  for (const PoolJobPtr& job : jobs) {
    job->state_ = PoolJob::State::Queued;
    queue_.push_back(job);
  }
  // Each worker that takes one wakes the next while more may start.
  WakeForFront();
}

bool SumPool::Finish(const PoolJobPtr& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  switch (job->state_) {
    case PoolJob::State::New:
    case PoolJob::State::TakenBack:
    case PoolJob::State::Failed:
      return false;
    case PoolJob::State::Done:
      return true;
    case PoolJob::State::Queued:
      std::erase(queue_, job);
      job->state_ = PoolJob::State::TakenBack;
      return false;
    case PoolJob::State::Running:
      break;
  }
  // Meanwhile the poster takes part in the sums taken side by side.
  for (;;) {
    WaitResting(lock, done_, [&] {
      return in_child_ || job->state_ != PoolJob::State::Running || SideTaskWaiting();
    });
    if (in_child_ || job->state_ != PoolJob::State::Running)
      break;
    RunSideTask(lock);
  }
  return job->state_ == PoolJob::State::Done;
}

void SumPool::Release(const PoolJobPtr& job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (job->state_ == PoolJob::State::Queued) {
      std::erase(queue_, job);
      job->state_ = PoolJob::State::TakenBack;
    }
    // A job under way gives its bytes back as it ends, once let go of.
    if (job->state_ == PoolJob::State::Running) {
      job->release_when_done_ = true;
    } else if (job->holds_budget_) {
      held_bytes_ -= job->budget_bytes;
      job->holds_budget_ = false;
      WakeForFront();
    }
  }
}

void SumPool::RunTogether(std::span<const std::function<void()>> tasks) {
  if (tasks.empty())
    return;
  if (tasks.size() == 1 || !Enabled()) {
    for (const std::function<void()>& task : tasks)
      task();
    return;
  }
  Group group;
  for (std::size_t i = tasks.size(); i > 1; --i)
    group.unclaimed.push_back(&tasks[i - 1]);
  std::unique_lock<std::mutex> lock(mutex_);
  StartThreads();
  groups_.push_back(&group);
  work_.notify_all();
  done_.notify_all();
  lock.unlock();
  try {
    tasks[0]();
  } catch (...) {
    group.error = std::current_exception();
  }
  lock.lock();
  // What no worker took, this thread does.
  while (!group.unclaimed.empty()) {
    const std::function<void()>* task = group.unclaimed.back();
    group.unclaimed.pop_back();
    lock.unlock();
    try {
      (*task)();
    } catch (...) {
      if (!group.error)
        group.error = std::current_exception();
    }
    lock.lock();
  }
  WaitResting(lock, done_, [&] { return group.running == 0; });
  std::erase(groups_, &group);
  lock.unlock();
  if (group.error)
    std::rethrow_exception(group.error);
}

void SumPool::StopAll() {
  std::unique_lock<std::mutex> lock(mutex_);
  workers_ = 0;
  for (const PoolJobPtr& job : queue_)
    job->state_ = PoolJob::State::TakenBack;
  queue_.clear();
  ++idle_waiters_;
  done_.wait(lock, [&] { return busy_ == 0; });
  --idle_waiters_;
}

void SumPool::RestPoint() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (resting_)
    WaitResting(lock, work_, [] { return true; });
}

void SumPool::SetBudgetBytes(std::size_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    budget_bytes_ = bytes;
  }
  work_.notify_all();
}

std::size_t SumPool::HeldBytes() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return held_bytes_;
}

void SumPool::WaitUntilIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++idle_waiters_;
  done_.wait(lock, [&] {
    return busy_ == 0 && (queue_.empty() || !JobFits(*queue_.front()) || !Enabled());
  });
  --idle_waiters_;
}

void SumPool::RestForFork() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!threads_.empty()) {
    resting_ = true;
    work_.notify_all();
    done_.notify_all();
    done_.wait(lock, [&] {
      return busy_ == 0 && entered_ == static_cast<int>(threads_.size());
    });
  }
  // Held through the fork, so the child's copy of it is not held by a
  // thread the child lacks.
  lock.release();
}

void SumPool::ResumeAfterFork(bool in_child) {
  resting_ = false;
  if (in_child) {
    // The child has none of the threads: nothing of the pool runs there.
    in_child_ = true;
    busy_ = 0;
    mutex_.unlock();
    return;
  }
  mutex_.unlock();
  work_.notify_all();
  done_.notify_all();
}

void AddSideBySide(ContentSummer& summer, const std::uint8_t* data, std::size_t bytes) {
  SumPool& pool = SumPool::Shared();
  if (bytes < kSideBySideBytes || !pool.Enabled()) {
    summer.Add(data, bytes);
    return;
  }
  summer.Prepare();
  for (std::size_t at = 0; at < bytes;) {
    const std::size_t piece = std::min(bytes - at, kSideBySidePieceBytes);
    const std::uint8_t* start = data + at;
    const auto part = [&summer, start, piece](SumPart which) {
      return [&summer, start, piece, which] { summer.AddPart(which, start, piece); };
    };
    // The slowest first, on this thread.
    std::function<void()> parts[4] = {part(SumPart::Md5), part(SumPart::Sha1),
                                      part(SumPart::Crc32), part(SumPart::Sha256)};
    const std::size_t count = summer.Takes(SumPart::Sha256) ? 4 : 3;
    if (piece < kSideBySideBytes)
      summer.Add(start, piece);
    else
      pool.RunTogether(std::span<const std::function<void()>>(parts, count));
    at += piece;
    pool.RestPoint();
  }
}

int PoolWorkersFor(int threads) {
  if (threads <= 0)
    threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  return std::clamp(threads - 1, 0, SumPool::kMaxWorkers);
}

}  // namespace platform
