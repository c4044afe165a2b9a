/*
 * The PC's own part of the virtual machine: its profile (PcConfig) and its
 * state (PcState: memory, BIOS data, keyboard, and the back-ends chosen once
 * after the reset), in the one pc_state.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc/backends.h"
#include "platform/pc/bios_state.h"
#include "platform/pc/keyboard_state.h"
#include "platform/pc/memory.h"

namespace platform {

enum class VideoAdapter { Mda, Cga, Ega, Vga, Mcga };
enum class DisplayKind { Terminal, None };

inline constexpr std::uint32_t kDefaultHeapBytes = kHeapLimitBytes;

struct PcConfig {
  VideoAdapter adapter = VideoAdapter::Vga;
  int rows = 25;                           // 25, or 43/50 on EGA and VGA
  std::optional<std::uint8_t> model_byte;  // F000:FFFE; the adapter's usual machine when unset
  bool zenith_rom = false;                 // "ZDS CORP" at F000:800C
  bool shadow_buffer = false;              // a multitasker answers INT 10h AH=FEh
  std::uint8_t processor_class = 3;        // 0 8086, 1 80186, 2 80286, 3 80386+
  std::uint32_t heap_bytes = kDefaultHeapBytes;
  DisplayKind display = DisplayKind::Terminal;
  std::string start_directory;  // host directory the program started in
};

// The ROM model byte text ("F9", "0xF9": one or two hexadecimal digits)
// names; none, with what is expected, when it names none (--model-byte).
std::optional<std::uint8_t> ModelByteOf(std::string_view text, std::string& expected);

// The heap size in bytes text names (1 to kHeapLimitBytes); none, with what
// is expected, when it names none (--heap).
std::optional<std::uint32_t> HeapBytesOf(std::string_view text, std::string& expected);

struct PcState {
  PcConfig config;
  std::array<std::uint8_t, kMemoryBytes> memory{};
  BiosState bios;
  KeyboardState keyboard;
  std::unique_ptr<DisplayBackend> display;
  std::unique_ptr<KeySource> keys;
  std::unique_ptr<ClockBackend> clock;
};

// The one PC.
extern PcState pc_state;

// Makes the PC fresh from config: memory, BIOS data and ROM for the profile,
// processor, console, heap, the keyboard's typeahead buffer. The back-ends
// become the quiet defaults (no display, no keys, a fixed clock) until set.
void ResetPc(const PcConfig& config);

// The parts of ResetPc: the BIOS side (memory, BIOS data, ROM, ports,
// processor, console, heap) and the typeahead buffer.
void ResetBios(PcState& pc);
void ResetKeyboard(PcState& pc);

}  // namespace platform
