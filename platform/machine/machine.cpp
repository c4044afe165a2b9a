/*
 * The one machine and its reset.
 */
#include "platform/machine/machine.h"

#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/printer/printer.h"
#include "platform/record/record_keeper.h"

namespace platform {

Machine machine;

void ResetMachine(const MachineConfig& config) {
  ResetRecordKeeper();
  machine.config = config;
  machine.memory.fill(0);
  machine.display = std::make_unique<DisplayBackend>();
  machine.keys.reset();
  machine.clock = std::make_unique<FixedClock>();
  ResetBios(machine);
  ResetKeyboard(machine);
  ResetDos(machine);
  ResetPrinter(machine);
  // The parts meet here: the DOS side leaves the printer's files out of its listings.
  SetHiddenHostFilesSource(&PrinterHostFiles);
}

}  // namespace platform
