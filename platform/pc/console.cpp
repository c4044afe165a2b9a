/*
 * The run-time's console: text mode and attribute, the output window (screen
 * columns and rows from 1), the snow-check and direct-video switches, clearing
 * the window on the active page, the speaker and the millisecond delay.
 */
#include "platform/pc/console.h"

#include "platform/pc/keyboard.h"
#include "platform/pc/pc_state.h"
#include "platform/pc/screen_refresh.h"
#include "platform/pc/video_bios.h"

namespace platform {

namespace {
constexpr std::uint16_t kBiosPageStart = 0x4E;
}  // namespace

std::uint16_t CurrentTextMode() {
  const std::uint16_t mode = PeekByte(kBiosDataSegment, kBiosVideoMode);
  return BiosScreenRows() > 25 ? static_cast<std::uint16_t>(mode | kFont8x8) : mode;
}

void SetTextMode(std::uint16_t mode) {
  Registers regs;
  regs.ax = Low(mode);
  Int10(regs);
  if (mode & kFont8x8) {
    regs = Registers{};
    regs.ax = 0x1112;
    Int10(regs);
  }
  BiosState& bios = pc_state.bios;
  bios.last_mode = CurrentTextMode();
  // The window is the whole of the new screen, whose size may have changed.
  bios.window_left = 1;
  bios.window_top = 1;
  bios.window_right = Low(PeekWord(kBiosDataSegment, kBiosColumns));
  bios.window_bottom = BiosScreenRows();
}

std::uint8_t TextAttribute() {
  return pc_state.bios.text_attr;
}

void SetTextAttribute(std::uint8_t attr) {
  pc_state.bios.text_attr = attr;
}

void SetConsoleWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right,
                      std::uint8_t bottom) {
  const std::uint8_t columns = Low(PeekWord(kBiosDataSegment, kBiosColumns));
  const std::uint8_t rows = BiosScreenRows();
  // As the run-time does, a window that is empty or leaves the screen is ignored.
  if (left < 1 || top < 1 || left > right || top > bottom || right > columns || bottom > rows)
    return;
  BiosState& bios = pc_state.bios;
  bios.window_left = left;
  bios.window_top = top;
  bios.window_right = right;
  bios.window_bottom = bottom;
}

void ClearScreen() {
  const BiosState& bios = pc_state.bios;
  const std::uint16_t columns = PeekWord(kBiosDataSegment, kBiosColumns);
  const std::uint16_t page_start = PeekWord(kBiosDataSegment, kBiosPageStart);
  const std::uint16_t segment = BiosTextSegment();
  for (unsigned row = bios.window_top; row <= bios.window_bottom; ++row) {
    for (unsigned column = bios.window_left; column <= bios.window_right; ++column) {
      const auto offset =
          static_cast<std::uint16_t>(page_start + ((row - 1) * columns + (column - 1)) * 2);
      PokeByte(segment, offset, ' ');
      PokeByte(segment, static_cast<std::uint16_t>(offset + 1), bios.text_attr);
    }
  }
  Registers regs;
  regs.ax = 0x0200;
  regs.bx = MakeWord(PeekByte(kBiosDataSegment, kBiosActivePage), 0);
  regs.dx = MakeWord(static_cast<std::uint8_t>(bios.window_top - 1),
                     static_cast<std::uint8_t>(bios.window_left - 1));
  Int10(regs);
  NoteScreenWrite();
}

void SetCheckSnow(bool on) {
  pc_state.bios.check_snow = on;
}
bool CheckSnow() {
  return pc_state.bios.check_snow;
}
void SetDirectVideo(bool on) {
  pc_state.bios.direct_video = on;
}
bool DirectVideo() {
  return pc_state.bios.direct_video;
}

void Delay(std::uint32_t delay_ms) {
  RefreshScreen();
  // Keys typed meanwhile wait in the typeahead buffer, as on a PC.
  PollKeyboard();
  if (pc_state.clock)
    pc_state.clock->Sleep(delay_ms);
  PollKeyboard();
}

void Sound(std::uint32_t hz) {
  RefreshScreen();
  PollKeyboard();
  pc_state.bios.sound_hz = hz;
  ++pc_state.bios.bells;
  if (pc_state.display)
    pc_state.display->Bell();
  PollKeyboard();
}

void NoSound() {
  pc_state.bios.sound_hz = 0;
}

}  // namespace platform
