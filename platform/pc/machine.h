/*
 * The virtual PC: one Machine, plain state, made fresh by ResetMachine from a
 * MachineConfig (the command line's profile). Each service keeps its part of
 * the state here; the back-ends are chosen once, after the reset.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends.h"
#include "platform/dos/dos_state.h"
#include "platform/pc/bios_state.h"
#include "platform/pc/keyboard_state.h"
#include "platform/pc/memory.h"
#include "platform/printer/printer_output.h"
#include "platform/printer/printer_state.h"
#include "platform/record/manifest_format.h"

namespace platform {

enum class VideoAdapter { Mda, Cga, Ega, Vga, Mcga };
enum class DisplayKind { Terminal, None };

inline constexpr std::uint32_t kDefaultHeapBytes = kHeapLimitBytes;

struct DriveMapping {
  char letter = 'C';
  std::string host_path;  // a directory, or with image a disk image file
  bool image = false;
  int partition = 0;        // of an image: 0 the whole disk or its first FAT partition, or 1-4
  bool box = false;         // an image of --box: when it cannot be opened, an empty disk stands in
  std::string member = {};  // of an image: its name inside the archive host_path; empty: the file
};
struct DriveLabel {
  char letter = 'C';
  std::string label;  // at most 11 characters
};

// An image of --box: its canonical path and the path as it was given
// (folder and file name), from which its Floppy Name is made; or, for an
// image inside an archive, the archive's and the image's name inside it.
struct BoxImage {
  std::string path;
  std::string given;
  std::string member = {};  // empty when path is the image itself
};
enum class BoxNames { File, Label };

struct MachineConfig {
  VideoAdapter adapter = VideoAdapter::Vga;
  int rows = 25;                           // 25, or 43/50 on EGA and VGA
  std::optional<std::uint8_t> model_byte;  // F000:FFFE; the adapter's usual machine when unset
  bool zenith_rom = false;                 // "ZDS CORP" at F000:800C
  bool shadow_buffer = false;              // a multitasker answers INT 10h AH=FEh
  std::uint8_t processor_class = 3;        // 0 8086, 1 80186, 2 80286, 3 80386+
  std::uint32_t heap_bytes = kDefaultHeapBytes;
  std::string start_directory;  // host directory the program started in
  std::vector<DriveMapping>
      drives;  // --drive X=PATH, in order (a stack of floppies repeats A: or B:)
  std::vector<DriveLabel> labels;         // --label X=NAME
  std::string printer;                    // --printer DEST; empty: LPT1.PRN in start_directory
  std::optional<std::string> key_script;  // --keys SCRIPT
  DisplayKind display = DisplayKind::Terminal;
  std::vector<std::string> arguments;  // what follows the options: ParamStr(1..)
  // --printer-format; unset: what the name of DEST suggests.
  std::optional<PrinterFormat> printer_format;
  // --paper; unset: the locale's.
  std::optional<Paper> paper;
  // --manifest FILE (absolute); empty: none. --manifest-format; unset: what
  // FILE's name suggests.
  std::string manifest;
  std::optional<ManifestFormat> manifest_format;
  // --verify MANIFEST and --verify-report FILE (absolute); empty: none.
  std::string verify;
  std::string verify_report;
  // --catalogue FILE (absolute), or "default" for the default catalogue; empty: none.
  std::string catalogue;
  // --box: the images catalogued one after another on A:, in box order (also
  // in drives, as A:'s stack); what making the box left out or changed, one
  // line each for the end; --box-names.
  std::vector<BoxImage> box;
  std::vector<std::string> box_notes;
  BoxNames box_names = BoxNames::File;
  bool index = false;          // --index: the back matter after the last run
  bool hash_contents = false;  // --hash: host files' contents are read for their sums
  // --threads: threads that read host directories; 0: from the machine's cores.
  int threads = 0;
};

struct Machine {
  MachineConfig config;
  std::array<std::uint8_t, kMemoryBytes> memory{};
  BiosState bios;
  KeyboardState keyboard;
  DosState dos;
  PrinterState printer;
  std::unique_ptr<DisplayBackend> display;
  std::unique_ptr<KeySource> keys;
  std::unique_ptr<ClockBackend> clock;
};

// The one machine.
extern Machine machine;

// Each service's part of ResetMachine, in this order.
void ResetBios(Machine& m);      // memory, BIOS data, ROM, ports, processor, console, heap
void ResetKeyboard(Machine& m);  // typeahead buffer
void ResetDos(Machine& m);       // drives and current directories
void ResetPrinter(Machine& m);   // LPT1 and its destination

// Makes the machine fresh from config: memory, BIOS data and ROM for the
// profile, heap, keyboard buffer, drives, printer. Back-ends become the quiet
// defaults (no display, no keys, a fixed clock) until set.
void ResetMachine(const MachineConfig& config);

}  // namespace platform
