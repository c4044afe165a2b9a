/*
 * A file of records written unseen and put in place whole when it is done,
 * so it never stands half written under its own name. The records go to an
 * unnamed file in the target's folder (O_TMPFILE), linked in at the end
 * through /proc/self/fd, so a process killed on the way leaves nothing; where
 * the file system has no unnamed files, to a temporary name beside it
 * (.NAME.XXXXXX) renamed at the end. A symbolic link is written through: the
 * file at its end is the one replaced, and keeps its permissions. Records
 * are gathered in a fixed buffer, so memory does not grow with the file. A
 * file that exists and is not a regular file (a FIFO, a terminal), or one
 * reached through a descriptor's link (/dev/stdout), is written directly;
 * it is opened without waiting, so a FIFO no program reads is refused at
 * once.
 *
 * An early end may put the file beside its target (NAME.incomplete) rather
 * than over it, so a good file there is kept.
 *
 * One staged file at a time may be armed for an ending signal: the signal's
 * handler then writes the whole records gathered, one of the endings given
 * to Arm (the one the last record chose), puts the file where an early end
 * goes and says on standard error where, with async-signal-safe calls only.
 * A regular file is written at known offsets, so bytes the handler writes
 * again land where they were.
 */
#pragma once

#include <sys/types.h>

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
  // What an early end puts after the target's name when it keeps the target.
  static constexpr std::string_view kEarlySuffix = ".incomplete";

  explicit StagedFile(std::string path);
  ~StagedFile();  // abandons a file not committed
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Opens the unnamed or temporary file (or the special file); false with
  // FailureReason. Never waits for another program.
  bool Open();

  // Whether an early end keeps the target as it is and puts the file beside
  // it (NAME.incomplete); false until set.
  void KeepTargetOnEarlyEnd(bool keep);

  // Makes this file the one an ending signal finishes, with ending[n] as
  // the last bytes after a record that chose n; the handler says placed
  // (or unplaced, when it could not finish the file) as a host message.
  void Arm(const std::array<std::string, kEndings>& endings, std::string_view placed,
           std::string_view unplaced);
  // No signal finishes it any more.
  void Disarm();

  // Gathers one whole record; ending is the one a signal writes after it.
  // After a failure records are dropped (Failed() says so).
  void Write(std::string_view record, std::size_t ending = 0);

  // Writes what is gathered, closes and puts the file in place (where an
  // early end goes when early); false with the reason.
  bool Commit(bool early = false);
  // Closes and removes the file not yet in place.
  void Abandon();

  bool Failed() const { return !reason_.empty(); }
  const std::string& FailureReason() const { return reason_; }
  // The path as given.
  const std::string& Path() const { return path_; }
  // The file the path stands for, behind any symbolic links (once open).
  const std::string& Target() const { return target_; }
  // Where an early end puts the file: the target, or beside it.
  const std::string& EarlyPath() const { return keep_target_ ? early_path_ : target_; }
  // Where the last Commit put the file.
  const std::string& PlacedPath() const { return placed_; }
  // Whether the file is written directly (not a regular file).
  bool Special() const { return special_; }
  // The open file's descriptor; -1 when closed.
  int Descriptor() const { return fd_; }
  // The temporary file while it is written; empty for an unnamed or special file or when closed.
  const std::string& TemporaryPath() const { return temporary_path_; }

 private:
  // Opens the target to be written directly, with open's flags besides.
  bool OpenSpecial(int flags);
  bool OpenUnnamed();
  bool OpenNamed(const std::string& name);
  bool Flush();
  // Writes bytes at the file's end; false (errno set) when they did not all go.
  bool WriteOut(const char* bytes, std::size_t length);
  // Keeps the reason of the first failure and abandons the file.
  void Fail(int error);
  // Puts the closed or unnamed file at name in the folder; false (errno set).
  bool Place(const std::string& name);
  void CloseFolder();

  std::string path_;
  std::string target_;
  std::string early_path_;
  std::string folder_;        // the target's folder
  std::string name_;          // the target's name in it
  std::string early_name_;    // and an early end's beside it
  int folder_fd_ = -1;
  std::string temporary_;       // the named temporary's name in the folder; empty when unnamed
  std::string temporary_path_;  // and its path
  std::string link_name_;       // the name an unnamed file is linked in under first
  std::string placed_;
  bool special_ = false;
  bool keep_target_ = false;
  int fd_ = -1;
  off_t offset_ = 0;  // where the buffer's first byte goes
  std::vector<char> buffer_;
  std::size_t buffered_ = 0;
  std::size_t ending_ = 0;
  bool armed_ = false;
  std::array<std::string, kEndings> endings_;
  std::string placed_note_;  // what a signal's handler says, prepared
  std::string failed_note_;
  std::string reason_;
};

// What an ending signal's handler calls: finishes the armed staged file.
void FinishStagedFileFromSignal();

// Sets what FinishStagedFileFromSignal runs first (async-signal-safe only),
// so that a thread writing the armed file comes to rest between records; it
// returns false when the thread did not, and the file is then left unwritten.
void SetBeforeSignalFinish(bool (*hook)());

}  // namespace platform
