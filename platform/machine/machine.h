/*
 * The virtual machine as a whole: its configuration (each part's own
 * settings joined, as the command line fills them) and the reset that makes
 * every part fresh from it and wires the parts together. Each part keeps its
 * own state (pc_state, dos_state, printer_state).
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/catalogue/catalogue_config.h"
#include "platform/dos/dos_state.h"
#include "platform/manifest/manifest_format.h"
#include "platform/pc/pc_state.h"
#include "platform/printer/printer_output.h"
#include "platform/printer/printer_state.h"
#include "platform/record/record_keeper.h"

namespace platform {

// An image of --box: its canonical path and the path as it was given
// (folder and file name), from which its Floppy Name is made; or, for an
// image inside an archive, the archive's and the image's name inside it.
struct BoxImage {
  std::string path;
  std::string given;
  std::string member = {};  // empty when path is the image itself
  int partition = 0;        // of an MBR disk: the FAT partition this disk is; 0 the whole image
};
// A file of a box's folders that is no disk of the box, and why ("not a
// disk image", "a link to a folder, not followed").
struct PassedOverFile {
  std::string given;  // its path as the folder was given
  std::string why;
};
enum class BoxNames { File, Label };

// --box: the images catalogued one after another on A:, in box order (also
// in drives, as A:'s stack); what making the box left out or changed, one
// line each for the end; --box-names; --index.
struct BoxConfig {
  std::vector<BoxImage> box;
  std::vector<std::string> box_notes;
  std::vector<PassedOverFile> box_passed_over;  // in natural order of their paths
  BoxNames box_names = BoxNames::File;
  bool index = false;  // --index: the back matter after the last run
};

struct MachineConfig : PcConfig,
                       DosConfig,
                       PrinterConfig,
                       RecordConfig,
                       ManifestConfig,
                       CatalogueConfig,
                       BoxConfig {
  std::optional<std::string> key_script;  // --keys SCRIPT
  // --threads: threads that read host directories; 0: from the machine's cores.
  int threads = 0;
};

struct Machine {
  MachineConfig config;
};

// The one machine.
extern Machine machine;

// Makes the machine fresh from config: the record keeper, the PC (memory,
// BIOS data and ROM for the profile, heap, keyboard buffer), the drives, the
// printer. Back-ends become the quiet defaults (no display, no keys, a fixed
// clock) until set.
void ResetMachine(const MachineConfig& config);

}  // namespace platform
