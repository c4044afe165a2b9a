/*
 * A file of records written under a temporary name beside it (.NAME.XXXXXX)
 * and renamed into place when it is done, so it never stands half written
 * under its own name. Records are gathered in a fixed buffer, so memory does
 * not grow with the file. A file that exists and is not a regular file (a
 * FIFO, /dev/stdout) is written directly.
 *
 * One staged file at a time may be armed for an ending signal: the signal's
 * handler then writes the whole records gathered, one of the endings given
 * to Arm (the one the last record chose) and renames the file into place,
 * with async-signal-safe calls only.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class StagedFile {
 public:
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  static constexpr std::size_t kEndings = 4;

  explicit StagedFile(std::string path);
  ~StagedFile();  // abandons a file not committed
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Opens the temporary file (or the special file); false with FailureReason.
  bool Open();

  // Makes this file the one an ending signal finishes, with ending[n] as
  // the last bytes after a record that chose n.
  void Arm(const std::array<std::string, kEndings>& endings);
  // No signal finishes it any more.
  void Disarm();

  // Gathers one whole record; ending is the one a signal writes after it.
  // After a failure records are dropped (Failed() says so).
  void Write(std::string_view record, std::size_t ending = 0);

  // Writes what is gathered, closes and renames into place; false with the reason.
  bool Commit();
  // Closes and removes the temporary file.
  void Abandon();

  bool Failed() const { return !reason_.empty(); }
  const std::string& FailureReason() const { return reason_; }
  const std::string& Path() const { return path_; }
  // The open file's descriptor; -1 when closed.
  int Descriptor() const { return fd_; }
  // The temporary file while it is written; empty for a special file or when closed.
  const std::string& TemporaryPath() const { return temporary_; }

 private:
  bool Flush();
  // Keeps the reason of the first failure and abandons the file.
  void Fail(int error);

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t buffered_ = 0;
  std::size_t ending_ = 0;
  bool armed_ = false;
  std::array<std::string, kEndings> endings_;
  std::string reason_;
};

// What an ending signal's handler calls: finishes the armed staged file.
void FinishStagedFileFromSignal();

// Sets what FinishStagedFileFromSignal runs first (async-signal-safe only),
// so that a thread writing the armed file comes to rest between records.
void SetBeforeSignalFinish(void (*hook)());

}  // namespace platform
