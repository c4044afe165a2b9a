/*
 * The row pipeline: the walk's side (gathering, hand-over, drain), the
 * thread's (waiting for batches, writing them, resting), and what every
 * running pipeline shares with the key-read hook, fork handlers and an
 * ending signal's handler: a fixed table of the pipelines whose threads run.
 */
#include "platform/pipeline/record_pipeline.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <new>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// The pipelines whose threads run. Only the program's own thread adds and
// removes them; a signal's handler reads them (atomics, no lock).
constexpr std::size_t kMostRunning = 4;
std::atomic<RecordPipeline*> running[kMostRunning];
static_assert(std::atomic<RecordPipeline*>::is_always_lock_free);

bool AddRunning(RecordPipeline* pipeline) {
  for (std::atomic<RecordPipeline*>& slot : running) {
    if (slot.load() == nullptr) {
      slot.store(pipeline);
      return true;
    }
  }
  return false;
}

void RemoveRunning(RecordPipeline* pipeline) {
  for (std::atomic<RecordPipeline*>& slot : running) {
    if (slot.load() == pipeline)
      slot.store(nullptr);
  }
}

// A step (before a key read, around a fork) for every running pipeline.
template <void (RecordPipeline::*Step)()>
void ForEachRunning() {
  for (std::atomic<RecordPipeline*>& slot : running) {
    if (RecordPipeline* pipeline = slot.load())
      (pipeline->*Step)();
  }
}

// For tests: what a pipeline's thread runs before each entry.
std::atomic<void (*)()> before_entry_hook_for_tests{nullptr};

}  // namespace

BatchReader::BatchReader(RecordPipeline& pipeline, const PackedEntries& batch)
    : pipeline_(pipeline), at_(batch.Begin()), end_(batch.End()), entry_(pipeline.unpacked_) {}

BatchReader::Item BatchReader::Next() {
  if (pipeline_.rest_wanted_.load()) {
    pipeline_.rested_.store(true);
    rested_ = true;
    return Item::End;
  }
  switch (UnpackNext(at_, end_, entry_, pipeline_.unpacked_names_, mark_)) {
    case PackedItem::Entry:
      if (void (*hook)() = before_entry_hook_for_tests.load(std::memory_order_relaxed))
        hook();
      if (entry_.details_in_names)
        FindDetailsInNames(entry_, pipeline_.unpacked_names_);
      return Item::Entry;
    case PackedItem::Mark:
      return Item::Mark;
    case PackedItem::End:
      break;
  }
  return Item::End;
}

RecordPipeline::RecordPipeline(std::string thread_name, BatchWriter write_batch)
    : thread_name_(std::move(thread_name)), write_batch_(std::move(write_batch)) {}

RecordPipeline::~RecordPipeline() {
  Stop();
}

void RecordPipeline::Start() {
  static std::once_flag once;
  std::call_once(once, [] {
    pthread_atfork(&ForEachRunning<&RecordPipeline::HoldForFork>,
                   &ForEachRunning<&RecordPipeline::ReleaseAfterFork>,
                   &ForEachRunning<&RecordPipeline::ForgetInChild>);
  });
  if (threaded_ || !AddRunning(this))
    return;
  // A batch and a long entry beside it, so the room seldom grows; the
  // thread makes its own room, so the walk does not wait for those pages.
  gathering_.bytes.resize(kBatchRoom);
  // The thread takes no signals: they stay with the thread the program runs on.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), thread_name_.c_str());
      Thread();
    });
    threaded_ = true;
  } catch (const std::system_error&) {
    // No thread: the records are written as they are added.
    RemoveRunning(this);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void RecordPipeline::Stop() {
  if (!thread_.joinable())
    return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  thread_.join();
  RemoveRunning(this);
}

void RecordPipeline::Thread() {
  std::unique_lock<std::mutex> lock(mutex_);
  try {
    handed_.reserve(kMostHanded);
    spare_.reserve(kMostHanded);
    spare_.resize(kSpareAtStart);
    for (PackedEntries& batch : spare_)
      batch.bytes.resize(kBatchRoom);
    batches_made_ = kSpareAtStart;
  } catch (const std::bad_alloc&) {
    RanOutOfMemory(lock);
    return;
  }
  ready_ = true;
  handed_written_.store(true, std::memory_order_relaxed);
  done_.notify_all();
  for (;;) {
    WaitForBatch(lock);
    if (handed_.empty())
      return;
    writing_ = std::move(handed_.front());
    handed_.erase(handed_.begin());
    writing_now_ = true;
    busy_.store(true);
    lock.unlock();
    bool rested = false;
    try {
      BatchReader reader(*this, writing_);
      write_batch_(reader);
      rested = reader.rested_;
    } catch (const std::bad_alloc&) {
      lock.lock();
      RanOutOfMemory(lock);
      return;
    }
    lock.lock();
    if (rested) {
      // An ending signal finishes the output with what was written so far.
      work_.wait(lock, [&] { return stopping_; });
      return;
    }
    writing_.used = 0;
    spare_.push_back(std::move(writing_));
    writing_now_ = false;
    if (handed_.empty())
      handed_written_.store(true, std::memory_order_relaxed);
    busy_.store(false);
    done_.notify_all();
  }
}

void RecordPipeline::WriteGatheredHere() {
  BatchReader reader(*this, gathering_);
  // The reader holds the records; the room is the next record's.
  gathering_.used = 0;
  write_batch_(reader);
}

void RecordPipeline::RanOutOfMemory(std::unique_lock<std::mutex>& lock) {
  // No more batches are written: the walk learns of it at its next
  // hand-over and ends the program.
  out_of_memory_ = true;
  ready_ = true;
  handed_.clear();
  writing_now_ = false;
  handed_written_.store(true, std::memory_order_relaxed);
  busy_.store(false);
  done_.notify_all();
  work_.wait(lock, [&] { return stopping_; });
}

void RecordPipeline::ThrowIfOutOfMemory() {
  // Once: the program's end calls on the pipeline again, and that must not throw.
  if (out_of_memory_ && !ending_ && !thrown_for_memory_) {
    thrown_for_memory_ = true;
    throw std::bad_alloc();
  }
}

// While batches come, the thread looks for the next now and then rather
// than sleep until woken: waking a thread costs the waker tens of
// microseconds on some machines, and a walk hands a batch over every few
// milliseconds. Left without one for a while, it sleeps.
void RecordPipeline::WaitForBatch(std::unique_lock<std::mutex>& lock) {
  constexpr auto kLookAgain = std::chrono::milliseconds(1);
  constexpr int kLooksBeforeSleep = 50;
  for (int looks = 0; handed_.empty() && !stopping_;) {
    if (looks < kLooksBeforeSleep) {
      ++looks;
      work_.wait_for(lock, kLookAgain);
    } else {
      sleeping_ = true;
      work_.wait(lock);
      sleeping_ = false;
    }
  }
}

void RecordPipeline::HandOver(bool wake) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!RoomToHandOver()) {
    // The thread may look for the batches only now and then.
    work_.notify_one();
    done_.wait(lock, [&] { return RoomToHandOver(); });
  }
  ThrowIfOutOfMemory();
  if (out_of_memory_) {
    gathering_.used = 0;
    return;
  }
  if (spare_.empty()) {
    // The thread is behind: one more batch rather than a wait.
    PackedEntries room;
    room.bytes.resize(kBatchRoom);
    spare_.push_back(std::move(room));
    ++batches_made_;
  }
  handed_.push_back(std::move(gathering_));
  gathering_ = std::move(spare_.back());
  spare_.pop_back();
  gathering_.used = 0;
  handed_written_.store(false, std::memory_order_relaxed);
  wake = wake || sleeping_;
  lock.unlock();
  if (wake)
    work_.notify_one();
}

void RecordPipeline::AddWholeEntry(const EntryRecord& entry) {
  PackEntry(gathering_, entry, gathered_directory_);
  if (!threaded_)
    WriteGatheredHere();
  else if (HandOverDue())
    HandOver(/*wake=*/false);
}

void RecordPipeline::AddNames(const DirectoryNames& names) {
  PackNames(gathering_, names);
  if (!threaded_)
    WriteGatheredHere();
}

void RecordPipeline::AddMark(std::uint32_t mark) {
  PackMark(gathering_, mark);
  if (!threaded_)
    WriteGatheredHere();
}

void RecordPipeline::HandOver() {
  if (threaded_ && gathering_.used > 0)
    HandOver(/*wake=*/true);
}

void RecordPipeline::Drain() {
  if (!thread_.joinable())
    return;
  if (gathering_.used > 0)
    HandOver(/*wake=*/true);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!AllWritten()) {
    work_.notify_one();
    done_.wait(lock, [&] { return AllWritten(); });
  }
  ThrowIfOutOfMemory();
}

void RecordPipeline::Finish() {
  ending_ = true;
  Drain();
  Stop();
}

void RecordPipeline::HoldForFork() {
  if (!thread_.joinable())
    return;
  std::unique_lock<std::mutex> lock(mutex_);
  // Between two batches: the batch writer's state is whole.
  done_.wait(lock, [&] { return !writing_now_ || rested_.load(); });
  // Locked until after the fork: the thread takes no batch meanwhile.
  lock.release();
  held_for_fork_ = true;
}

void RecordPipeline::ReleaseAfterFork() {
  if (!held_for_fork_)
    return;
  held_for_fork_ = false;
  mutex_.unlock();
}

void RecordPipeline::ForgetInChild() {
  ReleaseAfterFork();
  // The child has no thread: its handle is let go of, never joined.
  if (thread_.joinable())
    new std::thread(std::move(thread_));
  threaded_ = false;
  RemoveRunning(this);
}

void DrainRecordPipelines() {
  ForEachRunning<&RecordPipeline::Drain>();
}

bool RestRecordPipelinesFromSignal() {
  for (std::atomic<RecordPipeline*>& slot : running) {
    if (RecordPipeline* pipeline = slot.load())
      pipeline->rest_wanted_.store(true);
  }
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (std::atomic<RecordPipeline*>& slot : running) {
    RecordPipeline* pipeline = slot.load();
    if (pipeline == nullptr)
      continue;
    while (pipeline->busy_.load() && !pipeline->rested_.load()) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec - start.tv_sec > 2)
        return false;
    }
  }
  return true;
}

void SetBeforeEntryHookForTests(void (*hook)()) {
  before_entry_hook_for_tests = hook;
}

}  // namespace platform
