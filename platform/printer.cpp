#include "platform/machine.h"

namespace platform {

void ResetPrinter(Machine& m) {
  m.printer.destination.reset();
  m.printer.opened = false;
  m.printer.bytes_sent = 0;
}

}  // namespace platform
