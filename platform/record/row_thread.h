/*
 * The text of a manifest's entry rows made on a thread of its own while the
 * walk goes on. The caller fills a batch of records, hands it over and is
 * given the text of the batch before, in order; two batches at most, so
 * memory stays fixed. Without a thread (none asked for, or none could
 * start) the caller's own thread makes the text at the hand-over.
 *
 * The thread takes no signals. It ends before a fork (the sanitizers'
 * allocators are not left whole for a child while other threads used them)
 * and starts again with the next batch.
 */
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/record/run_record.h"

namespace platform {

class RowThread {
 public:
  static constexpr std::size_t kBatchEntries = 512;

  // Appends the text of one entry's row to out. It runs on the thread, so
  // what it reads besides the record must not change while a batch is out
  // (see Finish).
  using RowText = std::function<void(std::string& out, const EntryRecord& entry)>;
  // Takes text made: whole rows, in order.
  using TextSink = std::function<void(std::string_view rows)>;

  RowThread(RowText row_text, TextSink text_sink, bool threaded);
  ~RowThread();
  RowThread(const RowThread&) = delete;
  RowThread& operator=(const RowThread&) = delete;

  // A copy of entry goes into the batch being filled, and a full batch is
  // handed over; without a thread, its row is made and given at once.
  void Add(const EntryRecord& entry);
  // Every record added is made into text and given to the text sink; no
  // batch is out after it.
  void Finish();

  // Around a fork.
  void StopForFork();

 private:
  struct Batch {
    std::vector<EntryRecord> entries;  // the first count are the batch's
    std::size_t count = 0;
    std::string text;
    std::vector<std::size_t> row_ends;  // where each row's text ends
    bool failed = false;                // the thread could not make its text
  };

  void HandOver();
  // Waits for the batch out, then gives its text.
  void TakeText();
  void MakeText(Batch& batch);
  // Gives the text in pieces of whole rows that fit in a staged file's buffer.
  void GiveText(const Batch& batch);
  bool StartThread();
  void Run();

  RowText row_text_;
  TextSink text_sink_;
  bool threaded_;
  bool registered_ = false;  // among the threads a fork stops
  std::string single_;       // the row made at once, without a thread
  Batch filling_;
  Batch out_;                 // the thread's while busy_
  bool out_pending_ = false;  // out_ holds a batch whose text is not given yet
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform
