/*
 * A row pipeline for any record sink: the walk packs entry records, the
 * names they were listed from and marks of the sink's own into a batch
 * (packed_entries.h) and goes on; a full batch is handed to a thread of the
 * pipeline's own, which gives it to the sink's batch writer, a function
 * that turns a batch into output (a file's rows, a database's). At most
 * kMostHanded batches wait or are being written beside the one gathered,
 * so memory stays flat, and a thread the system runs late seldom holds
 * the walk up.
 *
 * - Order: the batch writer reads names, entries and marks in the order
 *   they were added, batch after batch.
 * - Drain: Drain (and DrainRecordPipelines, which start-up installs before
 *   each key read) hands over what is gathered and waits until all of it
 *   is written.
 * - Out of memory on the thread (std::bad_alloc from the batch writer): no
 *   more batches are written; the walk's next hand-over or drain throws
 *   std::bad_alloc once, the program's own end for want of memory; Finish
 *   never throws, and OutOfMemory says so after.
 * - Signals: the thread blocks every signal. RestRecordPipelinesFromSignal
 *   (async-signal-safe) has every running pipeline's thread come to rest
 *   between two records and stay so, so an ending signal's handler may
 *   finish the output with what was written by then.
 * - Fork: every running pipeline comes to rest before a fork and takes no
 *   batch until after it; the child lets go of the thread without joining.
 * - Without a thread (none could be started, or too many pipelines run),
 *   each record is written as it is added, on the walk's thread.
 */
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/pipeline/packed_entries.h"
#include "platform/record/run_record.h"

namespace platform {

class RecordPipeline;

// The records of one batch, in order, for a batch writer.
class BatchReader {
 public:
  enum class Item { Entry, Mark, End };

  // The next record: an entry (Entry(), with its details found in its
  // names), a mark (Mark()), or End: the batch is done, or a signal wants
  // the thread to rest; the batch writer then returns.
  Item Next();
  const EntryRecord& Entry() const { return entry_; }
  std::uint32_t Mark() const { return mark_; }

 private:
  friend class RecordPipeline;
  BatchReader(RecordPipeline& pipeline, const PackedEntries& batch);

  RecordPipeline& pipeline_;
  const char* at_;
  const char* end_;
  EntryRecord& entry_;
  std::uint32_t mark_ = 0;
  bool rested_ = false;
};

class RecordPipeline {
 public:
  // Turns the records of a batch into output, on the pipeline's thread (or
  // the walk's, without one); it may throw std::bad_alloc.
  using BatchWriter = std::function<void(BatchReader&)>;

  // The packed records gathered before they are handed over; as few as
  // kEarlyBatchBytes once the thread has written all it was given, so that
  // little is left to write when the walk ends.
  static constexpr std::size_t kBatchBytes = 256 * 1024;
  static constexpr std::size_t kEarlyBatchBytes = 32 * 1024;
  static constexpr std::size_t kBatchRoom = kBatchBytes + 4096;
  // The batches handed over that may wait or be written at once; the
  // thread makes the room of kSpareAtStart, the walk that of the others
  // only when the thread falls behind.
  static constexpr std::size_t kMostHanded = 8;
  static constexpr std::size_t kSpareAtStart = 2;

  // thread_name names the thread for the system's tools (at most 15 bytes).
  RecordPipeline(std::string thread_name, BatchWriter write_batch);
  ~RecordPipeline();  // stops the thread; what was not drained is dropped
  RecordPipeline(const RecordPipeline&) = delete;
  RecordPipeline& operator=(const RecordPipeline&) = delete;

  // Starts the thread; without one, records are written as they are added.
  void Start();
  // Whether a thread writes the batches.
  bool Threaded() const { return threaded_; }

  // Adds a copy of the names the entries after it with their details in
  // names were listed from.
  void AddNames(const DirectoryNames& names);
  // Adds an entry; most are packed here, with no call.
  void AddEntry(const EntryRecord& entry) {
    if (!threaded_ || !PackPlainEntry(gathering_, entry, gathered_directory_))
      AddWholeEntry(entry);
    else if (HandOverDue())
      HandOver(/*wake=*/false);
  }
  // Adds a mark, which the batch writer reads in its place.
  void AddMark(std::uint32_t mark);
  // Hands what is gathered to the thread at once, not waiting for it.
  void HandOver();
  // Writes everything added, waiting until it is written.
  void Drain();
  // The run's end: drains (never throwing) and stops the thread.
  void Finish();

  // Whether the thread ran out of memory (what came after is not written).
  bool OutOfMemory() const { return out_of_memory_; }

  // Around a fork: the thread comes to rest and stays so until after it;
  // the child lets go of it.
  void HoldForFork();
  void ReleaseAfterFork();
  void ForgetInChild();

 private:
  friend class BatchReader;
  friend bool RestRecordPipelinesFromSignal();

  void Thread();
  // Adds an entry not packed the short way, or any without a thread.
  void AddWholeEntry(const EntryRecord& entry);
  // Whether what is gathered is to be handed over now.
  bool HandOverDue() const {
    return gathering_.used >= kBatchBytes ||
           (gathering_.used >= kEarlyBatchBytes && handed_written_.load(std::memory_order_relaxed));
  }
  // Writes what is gathered on this thread (without a thread of its own).
  void WriteGatheredHere();
  // Notes that the thread ran out of memory and rests until the end.
  void RanOutOfMemory(std::unique_lock<std::mutex>& lock);
  // The walk's side: std::bad_alloc (once) when the thread ran out of memory.
  void ThrowIfOutOfMemory();
  // The thread's wait for the next batch, or the end.
  void WaitForBatch(std::unique_lock<std::mutex>& lock);
  // Under mutex_: whether every batch handed over is written.
  bool AllWritten() const { return handed_.empty() && !writing_now_; }
  // Under mutex_: whether the walk may hand a batch over (or drop it).
  bool RoomToHandOver() const {
    return ready_ && (!spare_.empty() || batches_made_ < kMostHanded || out_of_memory_);
  }
  // Hands the gathered records over, once a batch's room is spare; wake:
  // at once (the thread looks for them itself within a moment).
  void HandOver(bool wake);
  void Stop();

  std::string thread_name_;
  BatchWriter write_batch_;
  bool threaded_ = false;

  // The walk's batch; under mutex_, those handed over (oldest first) and
  // the spare ones; the one the thread writes. Their room is kept.
  PackedEntries gathering_;
  std::string gathered_directory_;  // the directory packed last
  std::vector<PackedEntries> handed_;
  std::vector<PackedEntries> spare_;
  std::size_t batches_made_ = 0;  // handed over, written or spare
  PackedEntries writing_;
  EntryRecord unpacked_;          // the thread's
  UnpackedNames unpacked_names_;  // and the names its entries' details are in

  std::mutex mutex_;
  std::condition_variable work_;  // the thread: a batch, or the end
  std::condition_variable done_;  // the walk: the batch handed over is written
  bool writing_now_ = false;  // the thread writes writing_
  // ready_ && AllWritten(), for the walk to look at without the lock.
  std::atomic<bool> handed_written_{false};
  bool ready_ = false;  // the thread has made the room of its batches
  bool sleeping_ = false;         // it sleeps until woken
  bool stopping_ = false;
  bool held_for_fork_ = false;
  bool out_of_memory_ = false;  // under mutex_
  bool ending_ = false;         // the run's end: nothing throws
  bool thrown_for_memory_ = false;
  std::thread thread_;

  // What the thread and an ending signal's handler share: the handler asks
  // the thread to rest and waits while it is writing a record. Each side
  // stores its own flag before it looks at the other's, so one of them
  // always sees the other.
  std::atomic<bool> rest_wanted_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> rested_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

// Drains every running pipeline; start-up installs it before each key read.
void DrainRecordPipelines();

// Has the thread of every running pipeline rest between records; true when
// all do (a write the system holds up does not hold the end up for more
// than two seconds). Async-signal-safe: for an ending signal's handler.
bool RestRecordPipelinesFromSignal();

// For tests: hook runs on a pipeline's thread before each entry is read (it may throw).
void SetBeforeEntryHookForTests(void (*hook)());

}  // namespace platform
