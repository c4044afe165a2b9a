/*
 * Reading host directories ahead of the walk, on a small pool of threads.
 * The walk visits directories in ascending order of their DOS paths; when a
 * search finds subdirectories they are queued by path, and each reader takes
 * the smallest, opens it from its parent's descriptor without following
 * links, reads its names and the status of every entry, makes the DOS
 * names, and queues its own subdirectories. The walk then takes a read
 * from the table when it is there, waits when it is under way, and reads
 * itself otherwise.
 *
 * Everything the threads share is in this class, under one mutex. The
 * table holds at most a budget of bytes; readers wait while it is full, and
 * the walk never waits for anything but a read already under way, so no
 * state can stall. A directory visited makes every read of a smaller path
 * useless (the walk has passed it), and a visit to a smaller path than the
 * last starts a new walk, so both are dropped then. The walk takes the
 * reads at the front of the table a few dozen at a time, and the visits to
 * them need no lock. A reader that runs out of memory ends, and the walk's
 * next look at the table throws std::bad_alloc: the program's own end for
 * want of memory.
 */
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/hostfs/host_names.h"
#include "platform/hostfs/name_cache.h"

namespace platform {

// An open host descriptor, closed when the last holder lets it go.
class HostFd {
 public:
  explicit HostFd(int fd) : fd_(fd) {}
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  ~HostFd() { close(fd_); }
  int Get() const { return fd_; }

 private:
  int fd_;
};
using HostFdPtr = std::shared_ptr<const HostFd>;

// A directory and those above it up to the root, so that no read goes round a loop.
struct DirectoryChain {
  HostDirectoryKey key;
  std::shared_ptr<const DirectoryChain> up;
  bool Holds(const HostDirectoryKey& other) const;
};
using DirectoryChainPtr = std::shared_ptr<const DirectoryChain>;

// One directory as a reader found it.
struct DirectoryRead {
  struct stat dir_stat {};
  timespec read_start{};  // the host's clock when the read began
  DirectoryNames names;
  std::vector<HostEntryStatus> entries;  // one per name
  std::uint64_t hidden_version = 0;      // of the hidden files it left out
  bool has_subdirectories = false;       // among the entries
  bool subdirectories_queued = false;
  std::size_t MemoryBytes() const;
};

// A subdirectory to read: the directory it is in, and its host name there.
struct PendingRead {
  HostFdPtr parent;
  DirectoryChainPtr above;
  std::string host_name;
};

// The DOS path of the subdirectory dos_name of the directory at dos_path (the root is "\").
std::string ChildDosPath(const std::string& dos_path, std::string_view dos_name);

// Whether a and b find the same directory unchanged: device, inode, size and times.
bool SameDirectoryState(const struct stat& a, const struct stat& b);

class ReadAhead {
 public:
  static constexpr std::size_t kDefaultBudgetBytes = std::size_t{32} << 20;
  // Descriptors the readers keep open for the subdirectories still to read.
  static constexpr long kMaxHeldDescriptors = 256;
  // Descriptors of the process's limit left to the walk's own path, the
  // printer and the record's files, never taken by reading ahead.
  static constexpr long kDescriptorReserve = 128;
  // Directories at least this large have their entries looked at on every thread.
  static constexpr std::size_t kSharedStatEntries = 4096;
  // Directories a reader takes from a long queue at a time.
  static constexpr std::size_t kMaxBatch = 16;
  // Reads the walk takes from the table at a time, so that it takes the lock less often.
  static constexpr std::size_t kTakenAhead = 64;

  // readers threads (none: nothing is read ahead) on a volume whose root is
  // on root_device; before_read, when set, runs just before a directory is
  // read, on the thread that reads it. The threads start with the first
  // subdirectories queued. Reading ahead takes only descriptors above the
  // reserve: none, when the limit leaves too few, so a run short of
  // descriptors goes as with one thread.
  ReadAhead(int readers, dev_t root_device,
            const std::function<void(std::string_view dos_path)>* before_read);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();

  bool Enabled() const { return readers_ > 0; }

  // Queues the subdirectories just found, by DOS path.
  void Queue(std::vector<std::pair<std::string, PendingRead>>& reads);

  // The walk is at dos_path: drops what it has passed and gives the read of
  // dos_path, waiting while one is under way; null when there is none.
  std::unique_ptr<DirectoryRead> Take(const std::string& dos_path);

  // The printer's files now, left out of the reads that start from now on.
  void SetHidden(const HiddenHostFiles& hidden);
  std::uint64_t HiddenVersion() const { return hidden_version_; }

  // Fills found[k], named already, with the DOS data of entry indexes[k] of
  // names in the directory open as dir_fd (an empty name when it went away), packing
  // times with times; the work of a large directory is shared among the
  // readers and the caller.
  void StatEntries(int dir_fd, const DirectoryNames& names,
                   const std::vector<std::uint32_t>& indexes, FoundEntry* found,
                   PackedTimes& times);

  // Stands another device in for the root's (tests see mount points).
  void SetRootDevice(dev_t device);

  // Around a fork (pthread_atfork): the readers end, what they queued and
  // read kept, and start again after it.
  void StopReadersForFork();
  void RestartReadersAfterFork();

  // For tests: the table's bound; waiting until nothing is queued or under
  // way; the bytes the table holds.
  void SetBudgetBytes(std::size_t budget_bytes);
  void WaitUntilIdle();
  std::size_t HeldBytes();

 private:
  struct StatJob {
    int dir_fd = -1;
    const DirectoryNames* names = nullptr;
    const std::vector<std::uint32_t>* indexes = nullptr;
    FoundEntry* found = nullptr;
    std::size_t next_chunk = 0;
    std::size_t chunks = 0;
    std::size_t chunks_done = 0;
    int workers = 0;  // threads at work on it
  };

  void StartReaders();
  // Wakes as many readers as there are reads for, at most all.
  void WakeReaders(std::size_t reads);
  // Whether the table holds its share of the budget (the reads under way have the rest).
  bool TableFull() const;
  // Notes a change of table_bytes_; true when readers may go on again.
  bool NoteTableBytes();
  struct ReadJob {
    std::string dos_path;
    PendingRead pending;
    std::shared_ptr<const HiddenHostFiles> hidden;
    std::uint64_t hidden_version = 0;
    dev_t root_device = 0;
    std::size_t max_bytes = 0;
  };
  // A reader's life; jobs holds the reads it has taken on.
  void Reader(NameReadBuffers& buffers, PackedTimes& times, std::vector<ReadJob>& jobs);
  // A reader ran out of memory: it lets go of its jobs and ends, and the
  // walk's next look ends the program.
  void ReaderOutOfMemory(std::vector<ReadJob>& jobs);
  // The walk's side: std::bad_alloc (once) when a reader ran out of memory.
  void ThrowIfOutOfMemory();
  // Reads a few of the directories queued first.
  void ReadBatch(std::unique_lock<std::mutex>& lock, NameReadBuffers& buffers,
                 std::vector<ReadJob>& jobs, std::vector<std::unique_ptr<DirectoryRead>>& reads,
                 std::vector<std::pair<std::string, PendingRead>>& found);
  std::unique_ptr<DirectoryRead> ReadOne(const ReadJob& job, NameReadBuffers& buffers,
                                         std::vector<std::pair<std::string, PendingRead>>& found);
  // Subdirectories of read worth queueing, with the descriptor fd kept for them.
  void NoteSubdirectories(const std::string& dos_path, const ReadJob& job, int fd,
                          DirectoryRead& read,
                          std::vector<std::pair<std::string, PendingRead>>& found);
  bool StatChunkWaiting() const;
  // Looks at the pieces of the status work waiting until none is left,
  // packing times with times; false when there was none.
  bool RunStatWork(std::unique_lock<std::mutex>& lock, PackedTimes& times, bool own_descriptor);
  bool Wanted(const std::string& dos_path) const;
  // Moves the first reads of the table to taken_, which is empty.
  void TakeAhead();
  // Whether no path queued, under way or read lies from low to high.
  bool NothingBetween(const std::string& low, const std::string& high) const;
  void DropAll();
  void DropBefore(const std::string& dos_path);

  const int readers_;
  const long max_held_descriptors_;
  const std::function<void(std::string_view)>* const before_read_;
  std::atomic<long> held_descriptors_{0};

  std::mutex mutex_;
  std::condition_variable work_;      // readers: something to read, room, a stat job, the end
  std::condition_variable finished_;  // the walk: a read or a stat chunk finished
  std::map<std::string, PendingRead> queued_;
  std::set<std::string> under_way_;
  std::map<std::string, std::unique_ptr<DirectoryRead>> table_;
  std::size_t table_bytes_ = 0;
  bool table_full_ = false;
  std::size_t budget_bytes_ = kDefaultBudgetBytes;
  std::string last_visit_;
  dev_t root_device_;
  std::uint64_t walk_ = 0;  // counts the walks begun, so older reads are dropped
  std::shared_ptr<const HiddenHostFiles> hidden_;
  std::uint64_t hidden_version_ = 0;
  StatJob* stat_job_ = nullptr;
  bool stopping_ = false;
  bool stopped_for_fork_ = false;  // the thread that forks alone touches it
  bool out_of_memory_ = false;     // a reader ran out of memory
  bool thrown_for_memory_ = false;
  std::vector<std::thread> threads_;

  // The walk's own: the reads it took from the table ahead of its visits,
  // in order, and where it was last.
  std::deque<std::pair<std::string, std::unique_ptr<DirectoryRead>>> taken_;
  std::string walk_at_;
};

// For tests: hook runs on a reader before each directory it reads (it may
// throw, as an allocation there would); null takes it away.
void SetBeforeReaderReadHookForTests(void (*hook)());

}  // namespace platform
