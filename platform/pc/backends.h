/*
 * The small interfaces behind which the virtual PC meets the host. One of
 * each is chosen at start-up (or by a test): display, keyboard, clock,
 * printer destination. Drives are the DOS side's, above this room.
 */
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One key as the BIOS delivers it: a character code, or 0 and a scan code.
struct PcKey {
  std::uint8_t char_code = 0;
  std::uint8_t scan_code = 0;
  friend bool operator==(PcKey, PcKey) = default;
};

// Shows the displayed page of video memory and the BIOS cursor somewhere.
class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // Takes the terminal (or whatever shows the screen).
  virtual void Start() {}
  // Brings what is shown up to date with video memory; sends only what changed.
  virtual void Refresh() {}
  // Sounds the bell.
  virtual void Bell() {}
  // Gives the terminal back; with keep_last_screen the last screen is printed
  // as text on standard output afterwards.
  virtual void Stop(bool keep_last_screen) { (void)keep_last_screen; }
};

// Delivers keys. NextKey(true) waits; NextKey(false) only looks.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual std::optional<PcKey> NextKey(bool wait) = 0;
};

// Wall-clock time and the passing of milliseconds.
class ClockBackend {
 public:
  virtual ~ClockBackend() = default;
  // Seconds since the epoch (the program sees it in local time).
  virtual std::time_t Now() = 0;
  // A monotonic count of milliseconds.
  virtual std::uint64_t MonotonicMs() = 0;
  // Lets delay_ms milliseconds pass.
  virtual void Sleep(std::uint32_t delay_ms) = 0;
};

// Where LPT1's bytes go: a file, a pipe to a command, or memory in tests.
class PrinterDestination {
 public:
  virtual ~PrinterDestination() = default;
  // Opens the destination; false when it cannot be opened.
  virtual bool Open() = 0;
  // Writes all of bytes; false when the write fails.
  virtual bool Write(std::string_view bytes) = 0;
  // Closes it; false when closing shows a failure (a pipe command that failed).
  virtual bool Close() = 0;
  // Names the destination for messages ("LPT1.PRN", "|lpr -o raw").
  virtual std::string Describe() const = 0;
  // The system's reason for the last failure ("No such file or directory"), or empty.
  virtual std::string FailureReason() const { return {}; }
  // The absolute host path of the file the printout goes to; empty for a pipe.
  virtual const std::string& HostPath() const {
    static const std::string none;
    return none;
  }
  // The descriptor Write writes to, for a last write from a signal handler; -1 if none.
  virtual int Descriptor() const { return -1; }
  // The process that turns what Write gives it into the printout, for a
  // signal handler to wait for once it has had the last bytes; -1 if none.
  virtual int DevicePid() const { return -1; }
  // The command that process writes to (a process group), which a signal
  // handler ends with it when it does not finish in time; -1 if none.
  virtual int DeviceCommandPid() const { return -1; }
  // The folder the device writes its file in and the file's temporary name
  // there, for a handler to remove it; -1 and empty when it has no name.
  virtual int DeviceFolder() const { return -1; }
  virtual std::string DeviceTemporaryName() const { return {}; }
  // Whether the printer stream may gather bytes before handing them on.
  virtual bool TakesBufferedWrites() const { return true; }
};

}  // namespace platform
