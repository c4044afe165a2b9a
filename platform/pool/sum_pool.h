/*
 * The pool of threads the host back-ends read and sum files on ahead of the
 * walk: a host drive's files for --hash, a box's next images. Jobs run in
 * the order they were posted, each once a budget of bytes has room for
 * what it holds; the one who posted a job finishes it: waits while it runs,
 * takes it off the queue when it has not started (and does the work
 * itself), and gives its bytes back when done with what it made. So the
 * walk never waits for anything but work under way, and a budget full of
 * results ahead of the walk empties as the walk reaches them.
 *
 * The sums of one large buffer are taken side by side (RunTogether): the
 * caller runs one part, idle workers take the others, and the caller takes
 * back whatever no worker took. Workers block every signal, and rest
 * around a fork: each stops at its next rest point (a job calls RestPoint
 * between pieces of its work) or while it waits; a forked child runs no job
 * of the pool (nothing posted there starts, so its poster does the work).
 * The pool is made once and never destroyed.
 */
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/text/content_sums.h"

namespace platform {

// Work for the pool: Run is called once on a worker, unless its poster
// takes it back first.
class PoolJob {
 public:
  virtual ~PoolJob() = default;
  virtual void Run() = 0;

  // The bytes it holds while it runs and after, until its poster releases
  // it; set before it is posted.
  std::size_t budget_bytes = 0;

 private:
  friend class SumPool;
  enum class State { New, Queued, Running, Done, Failed, TakenBack };
  State state_ = State::New;
  bool holds_budget_ = false;
  bool release_when_done_ = false;
};
using PoolJobPtr = std::shared_ptr<PoolJob>;

class SumPool {
 public:
  static constexpr std::size_t kDefaultBudgetBytes = std::size_t{40} << 20;
  static constexpr int kMaxWorkers = 7;

  // The one pool.
  static SumPool& Shared();

  // The workers from now on (0: none, so nothing posted ever runs); the
  // threads start with the first job. Set between runs, with no job posted.
  void SetWorkers(int workers);
  bool Enabled() const { return workers_ > 0 && !in_child_; }
  int Workers() const { return workers_; }

  // Queues job to run after those posted before it.
  void Post(const PoolJobPtr& job);
  // Queues jobs, in order, after those posted before them.
  void PostAll(std::span<const PoolJobPtr> jobs);

  // Waits while job runs; true when it ran whole (its results are there),
  // false when it had not started (it now never will) or failed: the
  // poster does its work itself. A job finished or taken back once gives
  // the same answer again.
  bool Finish(const PoolJobPtr& job);

  // Gives back the budget job holds (its results are let go of); a job
  // queued is taken back first. Never waits but for a job under way.
  void Release(const PoolJobPtr& job);

  // Runs every task, the first on this thread and the rest on idle workers
  // at once; returns when all are done, with the first exception any threw.
  void RunTogether(std::span<const std::function<void()>> tasks);

  // The program's end: no job starts from now on (those queued are taken
  // back, their posters do them) and the jobs under way are waited for.
  void StopAll();

  // Called by a job between pieces of its work: stops while a fork is made.
  void RestPoint();

  // The bound of what the jobs hold, and what they hold now; waiting until
  // no job is queued that may start, nor under way (tests).
  void SetBudgetBytes(std::size_t bytes);
  std::size_t HeldBytes();
  void WaitUntilIdle();

  // Around a fork (pthread_atfork): the workers rest, and the pool is held
  // locked from before the fork until after it.
  void RestForFork();
  void ResumeAfterFork(bool in_child);

 private:
  SumPool() = default;
  struct Group {
    std::vector<const std::function<void()>*> unclaimed;
    int running = 0;
    std::exception_ptr error;
  };

  void StartThreads();
  // The life of worker index, which takes work while index < workers_.
  void Worker(int index);
  void RunFrontJob(std::unique_lock<std::mutex>& lock);
  bool JobFits(const PoolJob& job) const;
  bool SideTaskWaiting() const;
  void RunSideTask(std::unique_lock<std::mutex>& lock);
  // Waits on condition until done() holds; a worker is counted as resting
  // meanwhile, and goes on only when no fork is being made.
  template <typename Done>
  void WaitResting(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                   Done done);
  // Wakes a worker for the job at the front when it may start.
  void WakeForFront();

  int workers_ = 0;
  bool in_child_ = false;
  std::mutex mutex_;
  std::condition_variable work_;  // workers: a job, a side task, room, the end of a fork
  std::condition_variable done_;  // posters and forks: a job or side task ended, a worker rests
  std::deque<PoolJobPtr> queue_;
  std::deque<Group*> groups_;
  std::size_t budget_bytes_ = kDefaultBudgetBytes;
  std::size_t held_bytes_ = 0;
  bool resting_ = false;
  int busy_ = 0;  // workers at work: neither idle, nor waiting, nor resting
  int entered_ = 0;  // workers past their thread's start, in their loop
  int idle_waiters_ = 0;
  std::vector<std::thread> threads_;
};

// The bytes at which a buffer's sums are taken side by side.
inline constexpr std::size_t kSideBySideBytes = std::size_t{1} << 20;

// Adds bytes to summer, the sums of each large piece side by side on the
// pool (the summer's digests are made first).
void AddSideBySide(ContentSummer& summer, const std::uint8_t* data, std::size_t bytes);

// The workers the pool has for threads (0: one for each of the machine's
// cores, at most eight), the walk's own thread not counted.
int PoolWorkersFor(int threads);

}  // namespace platform
