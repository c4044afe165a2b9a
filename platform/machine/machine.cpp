/*
 * The one machine and its reset: each part made fresh from its settings,
 * then the parts wired together.
 */
#include "platform/machine/machine.h"

#include "platform/dos/dos.h"
#include "platform/images/images_ahead.h"
#include "platform/machine/mount_table.h"
#include "platform/pool/sum_pool.h"
#include "platform/printer/printer.h"
#include "platform/printer/printer_state.h"

namespace platform {

Machine machine;

void ResetMachine(const MachineConfig& config) {
  ResetRecordKeeper(config);
  machine.config = config;
  SumPool::Shared().SetWorkers(PoolWorkersFor(config.threads));
  ResetPc(config);
  SetVolumeFactory(&MakeVolume);
  std::vector<BoxImageSource> box_images;
  for (const DriveMapping& mapping : config.drives) {
    if (mapping.box && mapping.image && mapping.member.empty())
      box_images.push_back({mapping.host_path, mapping.partition});
  }
  ResetImagesAhead(std::move(box_images));
  ResetDos(config);
  ResetPrinter(config);
  // The parts meet here: the DOS side leaves the printer's files out of its listings.
  SetHiddenHostFilesSource(&PrinterHostFiles);
}

}  // namespace platform
