/*
 * The state of the BIOS side of the virtual PC: the video adapter profile,
 * the status port's retrace pattern, the processor class, the console of the
 * run-time, the speaker and the heap arena. BIOS data and video memory
 * themselves are bytes of Machine::memory.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace platform {

struct HeapBlock {
  std::uint32_t start = 0;  // linear address
  std::uint32_t size = 0;   // bytes
};

struct BiosState {
  // Video adapter: scan lines of the text modes (a 25-row mode divides them
  // among its rows) and the rows an 8 x 8 font gives.
  std::uint16_t scan_lines = 400;
  std::uint8_t font8x8_rows = 50;
  bool cursor_emulation = true;  // VGA: INT 10h AH=12h BL=34h
  // A 3270 PC configuration table for INT 10h AX=3000h to return in CX:DX
  // (tests); 0:0, no table, in every profile.
  std::uint16_t pc3270_table_segment = 0, pc3270_table_offset = 0;

  // Processor model.
  std::uint8_t processor_class = 3;

  // Port 3DAh: the values successive reads return, cycling.
  std::vector<std::uint8_t> retrace_pattern;
  std::size_t retrace_index = 0;
  std::uint64_t status_port_reads = 0;

  // Interrupt flag.
  bool interrupts_enabled = true;
  std::uint64_t interrupts_disabled_count = 0;

  // Console of the run-time.
  std::uint16_t last_mode = 3;
  std::uint8_t text_attr = 0x07;
  std::uint8_t window_left = 1, window_top = 1, window_right = 80, window_bottom = 25;
  bool check_snow = false;
  bool direct_video = true;

  // Speaker.
  std::uint32_t sound_hz = 0;
  std::uint64_t bells = 0;

  // Heap arena: free blocks in address order, and the blocks handed out
  // (start -> rounded size), so a bad release is caught.
  std::uint32_t heap_start = 0;
  std::uint32_t heap_size = 0;
  std::vector<HeapBlock> heap_free;
  std::map<std::uint32_t, std::uint32_t> heap_taken;
};

}  // namespace platform
