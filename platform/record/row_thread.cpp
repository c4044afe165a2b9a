/*
 * Two batches change hands under one mutex: the thread touches out_ only
 * while busy_, the caller only while not.
 */
#include "platform/record/row_thread.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "platform/record/staged_file.h"

namespace platform {

namespace {

// Every RowThread, so that a fork finds them all; never destroyed, as the
// writers that hold them may outlive statics.
std::mutex registry_mutex;
std::vector<RowThread*>& Registry() {
  static auto* instances = new std::vector<RowThread*>();
  return *instances;
}

void PrepareFork() {
  registry_mutex.lock();
  for (RowThread* rows : Registry())
    rows->StopForFork();
}

void AfterFork() {
  registry_mutex.unlock();
}

}  // namespace

RowThread::RowThread(RowText row_text, TextSink text_sink, bool threaded)
    : row_text_(std::move(row_text)), text_sink_(std::move(text_sink)), threaded_(threaded) {
  if (!threaded_)
    return;
  registered_ = true;
  static std::once_flag fork_handlers;
  std::call_once(fork_handlers, [] { pthread_atfork(PrepareFork, AfterFork, AfterFork); });
  const std::lock_guard<std::mutex> registry(registry_mutex);
  Registry().push_back(this);
}

RowThread::~RowThread() {
  if (registered_) {
    const std::lock_guard<std::mutex> registry(registry_mutex);
    std::erase(Registry(), this);
  }
  StopForFork();
}

void RowThread::Add(const EntryRecord& entry) {
  if (!threaded_) {
    single_.clear();
    row_text_(single_, entry);
    text_sink_(single_);
    return;
  }
  if (filling_.count == filling_.entries.size())
    filling_.entries.emplace_back();
  filling_.entries[filling_.count++] = entry;
  if (filling_.count == kBatchEntries)
    HandOver();
}

void RowThread::Finish() {
  if (filling_.count > 0)
    HandOver();
  TakeText();
}

void RowThread::StopForFork() {
  if (!thread_.joinable())
    return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  const std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
}

void RowThread::HandOver() {
  TakeText();
  std::swap(filling_, out_);
  filling_.count = 0;
  out_pending_ = true;
  if (!StartThread()) {
    MakeText(out_);
    TakeText();
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    busy_ = true;
  }
  changed_.notify_all();
}

void RowThread::TakeText() {
  if (!out_pending_)
    return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
  }
  // What the thread could not make is made here.
  if (out_.failed) {
    out_.failed = false;
    MakeText(out_);
  }
  out_pending_ = false;
  GiveText(out_);
}

void RowThread::MakeText(Batch& batch) {
  batch.text.clear();
  batch.row_ends.clear();
  for (std::size_t i = 0; i < batch.count; ++i) {
    row_text_(batch.text, batch.entries[i]);
    batch.row_ends.push_back(batch.text.size());
  }
}

void RowThread::GiveText(const Batch& batch) {
  const std::string_view text = batch.text;
  std::size_t start = 0;
  std::size_t end = 0;
  for (const std::size_t row_end : batch.row_ends) {
    if (row_end - start > StagedFile::kBufferBytes && end > start) {
      text_sink_(text.substr(start, end - start));
      start = end;
    }
    end = row_end;
  }
  if (end > start)
    text_sink_(text.substr(start, end - start));
}

bool RowThread::StartThread() {
  if (thread_.joinable())
    return true;
  // The thread takes no signals: they stay with the thread the program runs on.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "vorn-rows");
      Run();
    });
  } catch (const std::system_error&) {
    // No thread to be had: the rows are made here from now on.
    threaded_ = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return threaded_;
}

void RowThread::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    if (!busy_)
      return;
    lock.unlock();
    try {
      MakeText(out_);
    } catch (const std::bad_alloc&) {
      out_.failed = true;
    }
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace platform
