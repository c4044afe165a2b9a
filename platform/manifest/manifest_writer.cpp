/*
 * The manifest writer: sends each record's text (manifest_text.h) to the
 * staged file as soon as the record keeper hands it over.
 */
#include "platform/manifest/manifest_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <system_error>

#include "platform/process/signals.h"

namespace platform {

namespace {

// The endings an ending signal writes: after a record outside a game, and
// inside one (DAT).
constexpr std::size_t kEndingOutsideGame = 0;
constexpr std::size_t kEndingInsideGame = 1;

// The writer whose row thread runs (one at a time), for the key-read hook
// and around a fork; only the program's own thread sets it.
ManifestWriter* active_writer = nullptr;

// What the row thread and an ending signal's handler share: the handler
// asks the thread to rest and waits while it is writing a record. Each side
// stores its own flag before it looks at the other's, so one of them always
// sees the other.
std::atomic<bool> rows_stop{false};
std::atomic<bool> rows_busy{false};
std::atomic<bool> rows_parked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// True when the row thread rests, so the file is the handler's to finish;
// a write the system holds up does not hold the end up for more than two
// seconds, and the thread then keeps the file.
bool RestRowsFromSignal() {
  rows_stop.store(true);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (rows_busy.load() && !rows_parked.load()) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec > 2)
      return false;
  }
  return true;
}

// For tests: what the row thread runs before each row.
void (*row_hook_for_tests)() = nullptr;

// A hook (before a key read, around a fork) that passes on to the active writer.
template <void (ManifestWriter::*Step)()>
void ForActiveWriter() {
  if (active_writer != nullptr)
    (active_writer->*Step)();
}

}  // namespace

void WriteActiveManifestRows() {
  ForActiveWriter<&ManifestWriter::WriteGatheredRows>();
}

ManifestWriter::ManifestWriter(std::string path, ManifestFormat format, std::time_t created)
    : file_(std::move(path)), format_(format), created_(created) {}

ManifestWriter::~ManifestWriter() {
  StopRowThread();
}

void ManifestWriter::StartRowThread() {
  static std::once_flag once;
  std::call_once(once, [] {
    pthread_atfork(&ForActiveWriter<&ManifestWriter::HoldRowsForFork>,
                   &ForActiveWriter<&ManifestWriter::ReleaseRowsAfterFork>,
                   &ForActiveWriter<&ManifestWriter::ForgetRowsInChild>);
    SetBeforeSignalFinish(&RestRowsFromSignal);
  });
  rows_stop = false;
  rows_busy = false;
  rows_parked = false;
  stopping_ = false;
  // A batch and a long entry beside it, so the room seldom grows; the row
  // thread makes its own room, so the walk does not wait for those pages.
  gathering_.bytes.resize(kBatchRoom);
  rows_ready_ = false;
  // The thread takes no signals: they stay with the thread the program runs on.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    row_thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "vorn-manifest");
      RowThread();
    });
    active_writer = this;
  } catch (const std::system_error&) {
    // No thread: the rows are made as the entries come.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void ManifestWriter::StopRowThread() {
  if (!row_thread_.joinable())
    return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  row_thread_.join();
  if (active_writer == this)
    active_writer = nullptr;
}

void ManifestWriter::RowThread() {
  std::unique_lock<std::mutex> lock(mutex_);
  try {
    handed_.bytes.resize(kBatchRoom);
  } catch (const std::bad_alloc&) {
    RowsOutOfMemory(lock);
    return;
  }
  rows_ready_ = true;
  done_.notify_all();
  for (;;) {
    WaitForBatch(lock);
    if (!handed_waiting_)
      return;
    rows_busy.store(true);
    lock.unlock();
    bool parked = false;
    try {
      parked = WriteHandedRows();
    } catch (const std::bad_alloc&) {
      lock.lock();
      RowsOutOfMemory(lock);
      return;
    }
    lock.lock();
    if (parked) {
      // An ending signal finishes the file with the rows written so far.
      work_.wait(lock, [&] { return stopping_; });
      return;
    }
    handed_waiting_ = false;
    rows_busy.store(false);
    done_.notify_all();
  }
}

bool ManifestWriter::WriteHandedRows() {
  const char* at = handed_.Begin();
  const char* const end = handed_.End();
  for (;;) {
    if (rows_stop.load()) {
      rows_parked.store(true);
      return true;
    }
    if (!UnpackEntry(at, end, unpacked_, unpacked_names_))
      return false;
    if (row_hook_for_tests != nullptr)
      row_hook_for_tests();
    if (unpacked_.details_in_names)
      FindDetailsInNames(unpacked_, unpacked_names_);
    WriteEntry(unpacked_);
  }
}

void ManifestWriter::RowsOutOfMemory(std::unique_lock<std::mutex>& lock) {
  // No more rows are written: the walk learns of it at its next hand-over
  // and ends the program, the manifest incomplete.
  rows_out_of_memory_ = true;
  rows_ready_ = true;
  handed_waiting_ = false;
  rows_busy.store(false);
  done_.notify_all();
  work_.wait(lock, [&] { return stopping_; });
}

void ManifestWriter::ThrowIfRowsOutOfMemory() {
  // Once: the program's end calls on the writer again, and that must not throw.
  if (rows_out_of_memory_ && !ending_ && !thrown_for_memory_) {
    thrown_for_memory_ = true;
    throw std::bad_alloc();
  }
}

// While batches come, the row thread looks for the next now and then rather
// than sleep until woken: waking a thread costs the waker tens of
// microseconds on some machines, and a walk hands a batch over every few
// milliseconds. Left without one for a while, it sleeps.
void ManifestWriter::WaitForBatch(std::unique_lock<std::mutex>& lock) {
  constexpr auto kLookAgain = std::chrono::milliseconds(1);
  constexpr int kLooksBeforeSleep = 50;
  for (int looks = 0; !handed_waiting_ && !stopping_;) {
    if (looks < kLooksBeforeSleep) {
      ++looks;
      work_.wait_for(lock, kLookAgain);
    } else {
      rows_sleeping_ = true;
      work_.wait(lock);
      rows_sleeping_ = false;
    }
  }
}

void ManifestWriter::HandOver(bool wake) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return rows_ready_ && !handed_waiting_; });
  ThrowIfRowsOutOfMemory();
  if (rows_out_of_memory_) {
    gathering_.used = 0;
    return;
  }
  std::swap(gathering_, handed_);
  gathering_.used = 0;
  handed_waiting_ = true;
  wake = wake || rows_sleeping_;
  lock.unlock();
  if (wake)
    work_.notify_one();
}

void ManifestWriter::WriteGatheredRows() {
  if (!row_thread_.joinable())
    return;
  if (gathering_.used > 0)
    HandOver(/*wake=*/true);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return !handed_waiting_; });
  ThrowIfRowsOutOfMemory();
  if (rows_out_of_memory_)
    return;
  lock.unlock();
  if (game_close_pending_) {
    game_close_pending_ = false;
    CloseGame();
  }
}

void ManifestWriter::HoldRowsForFork() {
  if (!row_thread_.joinable())
    return;
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return !handed_waiting_ || rows_parked.load(); });
  // Locked until after the fork: the thread takes no batch meanwhile.
  lock.release();
  held_for_fork_ = true;
}

void ManifestWriter::ReleaseRowsAfterFork() {
  if (!held_for_fork_)
    return;
  held_for_fork_ = false;
  mutex_.unlock();
}

void ManifestWriter::ForgetRowsInChild() {
  ReleaseRowsAfterFork();
  // The child has no row thread: its handle is let go of, never joined.
  if (row_thread_.joinable())
    new std::thread(std::move(row_thread_));
  active_writer = nullptr;
}

bool ManifestWriter::Open() {
  if (!file_.Open())
    return false;
  file_.KeepTargetOnEarlyEnd(!file_.Special() && HoldsMoreThanAnEarlyEnd(file_.Target()));
  const std::string placed = EarlyEndNote();
  const std::string unplaced = "incomplete manifest not written: a write to it did not finish" +
                               std::string(file_.Special() ? "" : "; " + file_.Target() +
                                                                       " is kept as it was");
  if (format_ == ManifestFormat::Csv) {
    file_.Arm({ManifestCsvEnd(false), ManifestCsvEnd(false), {}, {}}, placed, unplaced);
    file_.Write(ManifestCsvHeader(), kEndingOutsideGame);
  } else {
    file_.Arm(
        {ManifestDatEnd(false), std::string(kManifestDatGameEnd) + ManifestDatEnd(false), {}, {}},
        placed, unplaced);
    file_.Write(ManifestDatHead(created_), kEndingOutsideGame);
  }
  if (file_.Failed())
    return false;
  StartRowThread();
  return true;
}

std::string ManifestWriter::EarlyEndNote() const {
  std::string note = "incomplete manifest written to " + file_.EarlyPath();
  if (file_.EarlyPath() != file_.Target())
    note += "; " + file_.Target() + " is kept as it was";
  return note;
}

void ManifestWriter::Write(std::string_view record) {
  file_.Write(record, game_open_ ? kEndingInsideGame : kEndingOutsideGame);
}

void ManifestWriter::CloseGame() {
  if (!game_open_)
    return;
  game_open_ = false;
  Write(kManifestDatGameEnd);
}

void ManifestWriter::DiskBegun(const DiskRecord& disk) {
  if (ended_)
    return;
  WriteGatheredRows();
  entry_prefix_ = ManifestCsvEntryPrefix(disk);
  directory_prefix_.clear();
  prefixed_directory_.clear();
  record_.clear();
  if (format_ == ManifestFormat::Csv) {
    AppendManifestCsvDisk(record_, disk);
    Write(record_);
    return;
  }
  CloseGame();
  copied_paths_.Clear();
  const std::string base = DatGameName(disk);
  std::string game_name = base;
  for (int n = 2; !game_names_.insert(game_name).second; ++n)
    game_name = base + " (" + std::to_string(n) + ")";
  AppendManifestDatGame(record_, game_name, disk);
  game_open_ = true;
  Write(record_);
}

void ManifestWriter::AppendCsvEntry(const EntryRecord& entry) {
  // The entries of a directory come together: their rows begin alike.
  if (directory_prefix_.empty() || entry.directory != prefixed_directory_) {
    prefixed_directory_ = entry.directory;
    directory_prefix_.clear();
    AppendManifestCsvDirectoryPrefix(directory_prefix_, entry_prefix_, entry.directory);
  }
  AppendManifestCsvEntryAfter(record_, directory_prefix_, entry);
}

void ManifestWriter::AppendDatRom(const EntryRecord& entry) {
  rom_name_.clear();
  // Every entry: a directory's path is kept for what it holds.
  copied_paths_.AppendPathOf(rom_name_, entry);
  AppendManifestDatRom(record_, entry, rom_name_);
}

void ManifestWriter::WriteEntry(const EntryRecord& entry) {
  record_.clear();
  if (format_ == ManifestFormat::Csv)
    AppendCsvEntry(entry);
  else if (game_open_)
    AppendDatRom(entry);
  if (!record_.empty())
    Write(record_);
}

void ManifestWriter::NamesListed(const DirectoryNames& names) {
  if (ended_)
    return;
  if (!row_thread_.joinable()) {
    unpacked_names_.names = names;
    unpacked_names_.next = 0;
    return;
  }
  PackNames(gathering_, names);
}

void ManifestWriter::EntryRecorded(const EntryRecord& entry) {
  if (ended_)
    return;
  if (!row_thread_.joinable()) {
    if (!entry.details_in_names) {
      WriteEntry(entry);
      return;
    }
    unpacked_ = entry;
    FindDetailsInNames(unpacked_, unpacked_names_);
    WriteEntry(unpacked_);
    return;
  }
  PackEntry(gathering_, entry, gathered_directory_);
  if (gathering_.used >= kBatchBytes)
    HandOver(/*wake=*/false);
}

void ManifestWriter::DiskEnded(const DiskRecord& /*disk*/) {
  if (ended_)
    return;
  if (!row_thread_.joinable()) {
    if (format_ == ManifestFormat::Dat)
      CloseGame();
    return;
  }
  // The last rows are made while the program finishes the disk: the next
  // key read, disk or end waits for them, and closes the game after them.
  if (gathering_.used > 0)
    HandOver(/*wake=*/true);
  game_close_pending_ = format_ == ManifestFormat::Dat;
}

void ManifestWriter::RunEnded(bool complete) {
  if (ended_)
    return;
  // Rows the row thread could not make leave the manifest incomplete; the
  // program learns of it from OutOfMemory.
  ending_ = true;
  WriteGatheredRows();
  StopRowThread();
  if (rows_out_of_memory_)
    complete = false;
  // A signal meanwhile waits: the file is put in place whole, or not at
  // all. A special file is not held for: it has nothing to put in place,
  // and its reader may not read.
  std::optional<EndingSignalsHeld> held;
  if (!file_.Special())
    held.emplace();
  ended_ = true;
  complete_ = complete;
  // The last record is the writer's own: no signal adds another after it.
  file_.Disarm();
  std::string last;
  if (format_ == ManifestFormat::Dat && game_open_)
    last = kManifestDatGameEnd;
  game_open_ = false;
  last += format_ == ManifestFormat::Csv ? ManifestCsvEnd(complete) : ManifestDatEnd(complete);
  file_.Write(last);
  file_.Commit(/*early=*/!complete);
}

bool HoldsMoreThanAnEarlyEnd(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat info {};
  char tail[256];
  ssize_t got = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const off_t from = std::max<off_t>(0, info.st_size - static_cast<off_t>(sizeof tail));
    got = ::pread(fd, tail, sizeof tail, from);
  }
  ::close(fd);
  if (got <= 0)
    return false;
  const std::string_view text(tail, static_cast<std::size_t>(got));
  const std::string csv_end = ManifestCsvEnd(false);
  const std::string dat_end = ManifestDatEnd(false);
  const auto ends_with = [&](std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
  };
  // The DAT's incomplete end is longer than the tail: its last lines do.
  const std::string_view dat_tail = std::string_view(dat_end).substr(dat_end.rfind("\t<!--"));
  return !ends_with(csv_end) && !ends_with(dat_tail);
}

void SetRowHookForTests(void (*hook)()) {
  row_hook_for_tests = hook;
}

}  // namespace platform
