/*
 * LPT1's state: its destination, whether it has been opened, the bytes
 * gathered but not yet handed on, what was sent, and how it failed.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pc/backends.h"
#include "platform/printer/printer_output.h"

namespace platform {

inline constexpr std::size_t kPrinterBufferBytes = 64 * 1024;

struct PrinterState {
  PrinterConfig config;  // what the destination is made from, when none is set
  std::unique_ptr<PrinterDestination> destination;
  bool opened = false;
  std::array<char, kPrinterBufferBytes> buffer{};
  std::size_t buffered = 0;      // bytes in buffer, not yet handed to the destination
  std::uint64_t bytes_sent = 0;  // bytes the destination took
  bool failed = false;           // an open, a write or the close failed
  std::string failure_place;     // "write to LPT1 (DEST): REASON" after a failure
  // The file behind the links of the destination's path, looked up once while it is open.
  bool link_target_known = false;
  std::string link_target;
};

// The one LPT1.
extern PrinterState printer_state;

// Makes LPT1 fresh from config: no destination until the first byte (or
// one set), nothing gathered or sent, and its hand-over before key reads.
void ResetPrinter(const PrinterConfig& config);

}  // namespace platform
