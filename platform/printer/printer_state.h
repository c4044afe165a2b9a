/*
 * LPT1's state: its destination, whether it has been opened, what was sent.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "platform/backends.h"

namespace platform {

struct PrinterState {
  std::unique_ptr<PrinterDestination> destination;
  bool opened = false;
  std::uint64_t bytes_sent = 0;
  bool failed = false;  // an open, a write or the close failed
};

}  // namespace platform
