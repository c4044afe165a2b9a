/*
 * The places LPT1's bytes can go: a host file, a pipe to a shell command,
 * a printer device that renders the pages as PDF or text (rendered_destination.h),
 * and memory (for tests). Every Write hands its bytes on at once and reports
 * at once whether they went; a failure keeps the system's reason.
 */
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/backends.h"

namespace platform {

// Which file an open descriptor or a path is: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the regular file open as fd, or none (not regular, or no longer linked).
std::optional<FileIdentity> RegularFileIdentity(int fd);

// Whether path (followed through links) is still the file identity names.
bool StillAtPath(const std::string& path, const FileIdentity& identity);

// The failure reason of a printout file gone from its path before the end.
inline constexpr const char* kPrintoutMoved = "the printout file was removed or moved";

// How messages name standard output as the printer (--printer -).
inline constexpr const char* kStandardOutputName = "standard output";

// The file a printout written at path (absolute) lands in: path itself, or,
// when it is a symbolic link, the file at the end of its links.
std::string FileBehindLinks(std::string path);

// Opens path for writing without waiting (a FIFO without a reader fails at
// once) and without truncating; flags are added to O_WRONLY. The descriptor,
// blocking again, or -1 with reason set ("no program is reading NAME" for such
// a FIFO, named by description).
int OpenPrinterFile(const std::string& path, int flags, const std::string& description,
                    std::string& reason);

// A host file, created or truncated when opened; the bytes exactly as sent.
// It is opened without waiting, so a FIFO that no program reads fails at once.
// When the screen is on the terminal, a file that is a terminal, or the same
// file as standard input or output, is refused at opening: its bytes would
// land on the screen. A regular file must still be at its path when it is
// closed, or the printout is not where the notice would say it is.
class FileDestination : public PrinterDestination {
 public:
  // path is what open() gets (absolute); description is how messages name it.
  FileDestination(std::string path, std::string description, bool screen_on_terminal = false);
  ~FileDestination() override;
  bool Open() override;
  bool Write(std::string_view bytes) override;
  bool Close() override;
  std::string Describe() const override { return description_; }
  std::string FailureReason() const override { return reason_; }
  const std::string& HostPath() const override { return path_; }
  int Descriptor() const override { return fd_; }

 private:
  std::string path_;
  std::string description_;
  bool screen_on_terminal_ = false;
  int fd_ = -1;
  std::optional<FileIdentity> written_;  // the regular file opened, checked at the close
  std::string reason_;
};

// Standard output (--printer -); refused, like a file, when it is the screen.
class StandardOutputDestination : public PrinterDestination {
 public:
  explicit StandardOutputDestination(bool screen_on_terminal);
  ~StandardOutputDestination() override;
  bool Open() override;
  bool Write(std::string_view bytes) override;
  bool Close() override;
  std::string Describe() const override { return kStandardOutputName; }
  std::string FailureReason() const override { return reason_; }
  int Descriptor() const override { return fd_; }

 private:
  bool screen_on_terminal_ = false;
  int fd_ = -1;
  std::string reason_;
};

// A pipe into /bin/sh -c COMMAND, run in working_directory (the host's own
// when empty) in a process group of its own, so the terminal's signals reach
// it only as the end of its input. A write the command no longer reads
// (EPIPE) fails, and so does closing when the command exits non-zero.
class PipeDestination : public PrinterDestination {
 public:
  PipeDestination(std::string command, std::string working_directory);
  ~PipeDestination() override;
  bool Open() override;
  bool Write(std::string_view bytes) override;
  bool Close() override;
  std::string Describe() const override { return "|" + command_; }
  std::string FailureReason() const override { return reason_; }
  int Descriptor() const override { return fd_; }
  // The command reads what Write gives it: a signal handler that has handed
  // it the last bytes ends it (and its group) when it does not finish in time.
  int DeviceCommandPid() const override { return child_; }

  // Hands the write end of the command's pipe to the caller, who closes it;
  // Close then only waits for the command.
  int ReleaseInput();
  // The command's process (and group) while it runs; -1 if none.
  pid_t Pid() const { return child_; }

 private:
  // Copies what the command wrote to its output to standard error.
  void ReplayCommandOutput();
  // In the child just forked: becomes the command, reading input.
  [[noreturn]] void RunCommand(int input);

  std::string command_;
  std::string working_directory_;
  int fd_ = -1;
  pid_t child_ = -1;
  std::FILE* command_output_ = nullptr;
  std::string reason_;
};

// Keeps the bytes in memory; can be told to refuse opening or to fail once
// fail_after_bytes have been taken. Unless buffered is set, the printer
// stream hands it every write at once, so tests read bytes as they are sent.
class MemoryDestination : public PrinterDestination {
 public:
  bool Open() override;
  bool Write(std::string_view bytes) override;
  bool Close() override;
  std::string Describe() const override { return "memory"; }
  std::string FailureReason() const override { return failed ? "No space left on device" : ""; }
  bool TakesBufferedWrites() const override { return buffered; }

  std::string bytes;
  std::vector<std::size_t> write_sizes;  // one per Write that succeeded
  bool open = false;
  bool fail_open = false;
  bool buffered = false;
  bool failed = false;
  std::optional<std::uint64_t> fail_after_bytes;
};

// Makes a fresh MemoryDestination LPT1's destination and returns it.
MemoryDestination& UseMemoryPrinter();

// Whether the open file fd is a terminal, or the very file standard input or
// output is: printer bytes there would land on the screen.
bool PrinterFileIsTheScreen(int fd);

// The failure reason of a printer file refused for being the screen.
inline constexpr const char* kScreensTerminal = "it is the terminal the screen is on";

// Waits for child to end, again when a signal interrupts; waitpid's result.
pid_t WaitForChild(pid_t child, int& status);

// The system's text for errno value error ("No such file or directory").
std::string SystemReason(int error);

}  // namespace platform
