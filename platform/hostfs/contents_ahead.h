/*
 * A host drive's files read and summed ahead of the record (--hash): as a
 * search hands out a piece of its entries, each regular file of it is
 * posted to the pool (sum_pool.h), and the record's read of it then finds
 * its sums ready, waits while it is read, or reads it itself when it is
 * still queued. A read ahead stands for the file only while the file is
 * what it was as read: the same device and inode, size and modification
 * time at its name when the record comes to it; otherwise the record's
 * read is made again then, so it gives what reading then gives. Files are
 * taken in the order they were queued; those a new search passes by are
 * let go of.
 */
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/drive.h"
#include "platform/hostfs/read_ahead.h"
#include "platform/pool/sum_pool.h"

namespace platform {

// Reads the regular file host_name in the directory open as dir_fd, in
// pieces of chunk_bytes handed to sink: Read only when the file kept its
// identity, size and modification time, and gave that size, while read
// (opened: its status then); NotRead ("changed while it was read") or the
// host's reason otherwise, Unavailable when it is no regular file.
ContentResult ReadHostFile(int dir_fd, const char* host_name, std::size_t chunk_bytes,
                           const ContentSink& sink, struct stat& opened);

// Whether the file host_name in dir_fd is still the one opened describes.
bool HostFileUnchanged(int dir_fd, const char* host_name, const struct stat& opened);

class ContentsAhead {
 public:
  // Sums from now on as request asks (the pool must have workers).
  void Start(const ContentRequest& request);
  bool Enabled() const { return request_ != nullptr; }

  // A new search: what is queued for those before is let go of.
  void NewSearch();
  // Queues the file host_name of the directory open as dir, listed with size bytes.
  void Queue(const HostFdPtr& dir, std::string_view host_name, std::uint64_t size);
  // Posts what was queued since the last call.
  void PostQueued();

  // The contents of host_name in the directory open as dir_fd read ahead
  // into out, when they are there and still stand for the file; false when
  // the caller reads it now.
  bool Take(int dir_fd, std::string_view host_name, SummedContents& out);

  ~ContentsAhead();

 private:
  class FileJob;
  std::shared_ptr<const ContentRequest> request_;
  std::deque<std::shared_ptr<FileJob>> queued_;  // in the order the record reads them
  std::size_t posted_ = 0;                       // of queued_, those posted
};

}  // namespace platform
