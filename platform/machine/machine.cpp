/*
 * The one machine and its reset: each part made fresh from its settings,
 * then the parts wired together.
 */
#include "platform/machine/machine.h"

#include "platform/dos/dos.h"
#include "platform/machine/mount_table.h"
#include "platform/printer/printer.h"
#include "platform/printer/printer_state.h"

namespace platform {

Machine machine;

void ResetMachine(const MachineConfig& config) {
  ResetRecordKeeper(config);
  machine.config = config;
  ResetPc(config);
  SetVolumeFactory(&MakeVolume);
  ResetDos(config);
  ResetPrinter(config);
  // The parts meet here: the DOS side leaves the printer's files out of its listings.
  SetHiddenHostFilesSource(&PrinterHostFiles);
}

}  // namespace platform
