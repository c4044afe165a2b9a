/*
 * The ROM BIOS of the virtual PC: the machine profile's BIOS data, ROM bytes
 * and video memory at reset, the video services of INT 10h, the CGA status
 * port and the interrupt flag. Every answer is the one the profile's adapter
 * gives, so the toolkit's own detection finds that adapter.
 */
#include <algorithm>
#include <cstring>

#include "platform/pc/console.h"
#include "platform/pc/heap.h"
#include "platform/pc/pc_state.h"
#include "platform/pc/screen_refresh.h"
#include "platform/pc/video_bios.h"

namespace platform {

namespace {

constexpr std::uint16_t kBiosPageStart = 0x4E;  // word, offset of the active page
constexpr std::uint16_t kColourCursor = 0x0607;
constexpr std::uint16_t kMonoCursor = 0x0B0C;
constexpr std::uint16_t kColourPort = 0x3D4;
constexpr std::uint16_t kMonoPort = 0x3B4;
constexpr std::uint16_t kStatusPort = 0x3DA;
constexpr std::uint8_t kEgaInfo256k = 0x60;  // EGA active, 256 KB, cursor emulation on
constexpr std::uint8_t kEgaInfoNoClear = 0x80;
constexpr std::uint8_t kEgaInfoEmulationOff = 0x01;
constexpr std::uint16_t kBlankCell = 0x0720;
constexpr std::uint16_t kDisplayParamsOffset = 0xA000;  // in the ROM segment
constexpr std::uint16_t kPs2ConvertibleModel = 0xF9;

// A screen that shows something while the toolkit waits: display time with
// bit 0 clear, horizontal retraces with it set, and a vertical retrace.
const std::vector<std::uint8_t> kDefaultRetracePattern = {
    0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x09, 0x09, 0x09, 0x09};

VideoAdapter Adapter() {
  return pc_state.config.adapter;
}
bool Mono() {
  return Adapter() == VideoAdapter::Mda;
}
bool EgaOrVga() {
  return Adapter() == VideoAdapter::Ega || Adapter() == VideoAdapter::Vga;
}
bool KeepsRows() {
  return EgaOrVga() || Adapter() == VideoAdapter::Mcga;
}

std::uint8_t DefaultModelByte() {
  switch (Adapter()) {
    case VideoAdapter::Mda:
    case VideoAdapter::Cga:
      return 0xFE;
    case VideoAdapter::Mcga:
      return 0xFA;
    case VideoAdapter::Ega:
    case VideoAdapter::Vga:
      return 0xFC;
  }
  return 0xFC;
}

std::uint8_t ModelByte() {
  return PeekByte(kRomSegment, kRomModelOffset);
}

bool ValidMode(std::uint8_t mode) {
  return Mono() ? mode == 7 : mode <= 3;
}

std::uint8_t PageCount() {
  if (Mono())
    return 1;
  if (EgaOrVga() || Adapter() == VideoAdapter::Mcga)
    return 8;
  return PeekWord(kBiosDataSegment, kBiosColumns) <= 40 ? 8 : 4;
}

void FillWords(std::uint16_t segment, std::uint32_t bytes, std::uint16_t word) {
  std::uint8_t* cells = HostPointer(FarAddress{0, segment}, bytes);
  for (std::uint32_t i = 0; i + 1 < bytes; i += 2) {
    cells[i] = Low(word);
    cells[i + 1] = High(word);
  }
}

void SetPageLength(std::uint8_t rows) {
  const std::uint32_t columns = PeekWord(kBiosDataSegment, kBiosColumns);
  // Pages start on 256-byte boundaries, as the BIOS lays them out (4096 for 80 x 25).
  const std::uint32_t bytes = (rows * columns * 2 + 0xFF) & ~0xFFu;
  PokeWord(kBiosDataSegment, kBiosPageLength, static_cast<std::uint16_t>(bytes));
}

// AH=00h: sets a text mode and everything the BIOS keeps about it.
void SetMode(std::uint8_t mode_and_flag) {
  const bool keep_memory = (mode_and_flag & 0x80) != 0 && KeepsRows();
  const std::uint8_t mode = mode_and_flag & 0x7F;
  if (!ValidMode(mode))
    return;

  PokeByte(kBiosDataSegment, kBiosVideoMode, mode);
  PokeWord(kBiosDataSegment, kBiosColumns, mode <= 1 ? 40 : 80);
  SetPageLength(25);
  PokeWord(kBiosDataSegment, kBiosPageStart, 0);
  for (std::uint16_t page = 0; page < 8; ++page)
    PokeWord(kBiosDataSegment, kBiosCursorPositions + 2 * page, 0);
  PokeWord(kBiosDataSegment, kBiosCursorType, mode == 7 ? kMonoCursor : kColourCursor);
  PokeByte(kBiosDataSegment, kBiosActivePage, 0);
  PokeWord(kBiosDataSegment, kBiosControllerPort, mode == 7 ? kMonoPort : kColourPort);
  if (KeepsRows()) {
    PokeByte(kBiosDataSegment, kBiosRowsMinusOne, 24);
    PokeWord(kBiosDataSegment, kBiosCharHeight, pc_state.bios.scan_lines / 25);
  }
  if (EgaOrVga()) {
    const std::uint8_t info = PeekByte(kBiosDataSegment, kBiosEgaInfo);
    PokeByte(kBiosDataSegment, kBiosEgaInfo,
             static_cast<std::uint8_t>((info & 0x7F) | (keep_memory ? kEgaInfoNoClear : 0)));
  }
  if (!keep_memory)
    FillWords(BiosTextSegment(), 0x8000, kBlankCell);
  NoteScreenWrite();
}

// AX=1112h: the 8 x 8 font, which gives the taller text modes.
void LoadFont8x8() {
  if (!EgaOrVga())
    return;
  const std::uint8_t rows = pc_state.bios.font8x8_rows;
  PokeByte(kBiosDataSegment, kBiosRowsMinusOne, static_cast<std::uint8_t>(rows - 1));
  PokeWord(kBiosDataSegment, kBiosCharHeight, 8);
  SetPageLength(rows);
  NoteScreenWrite();
}

void SetActivePage(std::uint8_t page) {
  if (page >= PageCount())
    return;
  PokeByte(kBiosDataSegment, kBiosActivePage, page);
  PokeWord(kBiosDataSegment, kBiosPageStart,
           static_cast<std::uint16_t>(page * PeekWord(kBiosDataSegment, kBiosPageLength)));
  NoteScreenWrite();
}

void AlternateSelect(Registers& regs) {
  switch (Low(regs.bx)) {
    case 0x10:  // EGA information
      if (!EgaOrVga())
        return;
      regs.bx = MakeWord(0, 3);  // colour, 256 KB
      regs.cx = 0x0009;          // no feature bits; switches for an enhanced colour display
      return;
    case 0x34:  // cursor emulation: AL 0 on, 1 off
      if (Adapter() != VideoAdapter::Vga || Low(regs.ax) > 1)
        return;
      pc_state.bios.cursor_emulation = Low(regs.ax) == 0;
      {
        std::uint8_t info = PeekByte(kBiosDataSegment, kBiosEgaInfo);
        info = pc_state.bios.cursor_emulation ? (info & ~kEgaInfoEmulationOff)
                                             : (info | kEgaInfoEmulationOff);
        PokeByte(kBiosDataSegment, kBiosEgaInfo, info);
      }
      regs.ax = MakeWord(High(regs.ax), 0x12);
      return;
    default:
      return;
  }
}

void DisplayCombination(Registers& regs) {
  if (Low(regs.ax) != 0)
    return;
  if (Adapter() == VideoAdapter::Vga) {
    regs.ax = MakeWord(High(regs.ax), 0x1A);
    regs.bx = MakeWord(0, 0x08);
  } else if (Adapter() == VideoAdapter::Mcga) {
    regs.ax = MakeWord(High(regs.ax), 0x1A);
    regs.bx = MakeWord(0, 0x0C);
  }
}

void WriteRomBytes(const PcConfig& config) {
  PokeByte(kRomSegment, kRomModelOffset, config.model_byte.value_or(DefaultModelByte()));
  const char* signature = config.zenith_rom ? "ZDS CORP" : "VORN ROM";
  std::memcpy(HostPointer(FarAddress{kRomSignatureOffset, kRomSegment}, 8), signature, 8);
  // The physical display parameters of INT 10h AH=15h: a 5140h (the
  // Convertible's LCD) display model word, then its size in millimetres.
  PokeWord(kRomSegment, kDisplayParamsOffset, 0x5140);
  PokeWord(kRomSegment, kDisplayParamsOffset + 2, 0x0000);
  PokeWord(kRomSegment, kDisplayParamsOffset + 4, 0x00E0);
  PokeWord(kRomSegment, kDisplayParamsOffset + 6, 0x0078);
}

}  // namespace

std::uint8_t BiosScreenRows() {
  if (!KeepsRows())
    return 25;
  return static_cast<std::uint8_t>(PeekByte(kBiosDataSegment, kBiosRowsMinusOne) + 1);
}

std::uint16_t BiosTextSegment() {
  if (pc_state.config.shadow_buffer)
    return kShadowBufferSegment;
  return PeekByte(kBiosDataSegment, kBiosVideoMode) == 7 ? kMonoVideoSegment : kColourVideoSegment;
}

void Int10(Registers& regs) {
  const std::uint8_t page = High(regs.bx) & 0x07;
  switch (High(regs.ax)) {
    case 0x00:
      SetMode(Low(regs.ax));
      return;
    case 0x01:
      PokeWord(kBiosDataSegment, kBiosCursorType, regs.cx);
      NoteScreenWrite();
      return;
    case 0x02:
      PokeWord(kBiosDataSegment, kBiosCursorPositions + 2 * page, regs.dx);
      NoteScreenWrite();
      return;
    case 0x03:
      regs.dx = PeekWord(kBiosDataSegment, kBiosCursorPositions + 2 * page);
      regs.cx = PeekWord(kBiosDataSegment, kBiosCursorType);
      return;
    case 0x05:
      SetActivePage(Low(regs.ax));
      return;
    case 0x0F: {
      std::uint8_t mode = PeekByte(kBiosDataSegment, kBiosVideoMode);
      if (EgaOrVga())
        mode |= PeekByte(kBiosDataSegment, kBiosEgaInfo) & kEgaInfoNoClear;
      regs.ax = MakeWord(Low(PeekWord(kBiosDataSegment, kBiosColumns)), mode);
      regs.bx = MakeWord(PeekByte(kBiosDataSegment, kBiosActivePage), Low(regs.bx));
      return;
    }
    case 0x11:
      if (Low(regs.ax) == 0x12)
        LoadFont8x8();
      return;
    case 0x12:
      AlternateSelect(regs);
      return;
    case 0x15:
      if (ModelByte() != kPs2ConvertibleModel)
        return;
      regs.es = kRomSegment;
      regs.di = kDisplayParamsOffset;
      return;
    case 0x1A:
      DisplayCombination(regs);
      return;
    case 0x30:  // 3270 PC configuration: no profile is a 3270 PC, tests may set a table
      regs.cx = pc_state.bios.pc3270_table_segment;
      regs.dx = pc_state.bios.pc3270_table_offset;
      return;
    case 0xFE:
      if (!pc_state.config.shadow_buffer)
        return;
      regs.es = kShadowBufferSegment;
      regs.di = 0;
      return;
    default:
      return;
  }
}

std::uint8_t InPort(std::uint16_t port) {
  BiosState& bios = pc_state.bios;
  if (port != kStatusPort || bios.retrace_pattern.empty())
    return 0xFF;
  ++bios.status_port_reads;
  if (bios.retrace_index >= bios.retrace_pattern.size())
    bios.retrace_index = 0;
  return bios.retrace_pattern[bios.retrace_index++];
}

void DisableInterrupts() {
  pc_state.bios.interrupts_enabled = false;
  ++pc_state.bios.interrupts_disabled_count;
}

void EnableInterrupts() {
  pc_state.bios.interrupts_enabled = true;
}

void ResetBios(PcState& pc) {
  const PcConfig& config = pc.config;
  pc.bios = {};
  BiosState& bios = pc.bios;
  bios.processor_class = config.processor_class;
  bios.retrace_pattern = kDefaultRetracePattern;

  const bool tall = (config.rows == 43 || config.rows == 50) &&
                    (config.adapter == VideoAdapter::Ega || config.adapter == VideoAdapter::Vga);
  bios.scan_lines = config.adapter == VideoAdapter::Ega                          ? 350
                    : (config.adapter == VideoAdapter::Vga && config.rows == 43) ? 350
                                                                                 : 400;
  bios.font8x8_rows = tall ? static_cast<std::uint8_t>(config.rows)
                           : static_cast<std::uint8_t>(bios.scan_lines / 8);

  WriteRomBytes(config);
  if (config.adapter == VideoAdapter::Ega || config.adapter == VideoAdapter::Vga)
    PokeByte(kBiosDataSegment, kBiosEgaInfo, kEgaInfo256k);
  FillWords(kMonoVideoSegment, 0x10000, kBlankCell);
  if (config.shadow_buffer)
    FillWords(kShadowBufferSegment, 0x10000, kBlankCell);
  SetMode(config.adapter == VideoAdapter::Mda ? 7 : 3);
  if (tall)
    LoadFont8x8();

  const std::uint8_t rows = BiosScreenRows();
  bios.last_mode = static_cast<std::uint16_t>(PeekByte(kBiosDataSegment, kBiosVideoMode) |
                                              (rows > 25 ? kFont8x8 : 0));
  bios.window_right = static_cast<std::uint8_t>(PeekWord(kBiosDataSegment, kBiosColumns));
  bios.window_bottom = rows;
  bios.check_snow = config.adapter == VideoAdapter::Cga;
  ResetHeap(bios, config.heap_bytes);
}

}  // namespace platform
