/*
 * The video BIOS (INT 10h), the CGA status port and the interrupt flag of the
 * virtual PC. INT 10h works on the BIOS data area and video memory of the
 * machine (memory.h) for the calls the toolkit makes: AH = 00h (set mode),
 * 01h, 02h, 03h, 05h, 0Fh, 11h (AL = 12h, the 8 x 8 font), 12h (BL = 10h,
 * BL = 34h), 15h, 1Ah, 30h and FEh,
 * each answering the way the machine profile's adapter would.
 */
#pragma once

#include <cstdint>

namespace platform {

// The processor registers an interrupt call reads and returns.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint16_t si = 0, di = 0, bp = 0, es = 0, ds = 0;
  std::uint16_t flags = 0;
};
constexpr std::uint8_t High(std::uint16_t word) {
  return static_cast<std::uint8_t>(word >> 8);
}
constexpr std::uint8_t Low(std::uint16_t word) {
  return static_cast<std::uint8_t>(word & 0xFF);
}
constexpr std::uint16_t MakeWord(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>((high << 8) | low);
}

// Calls the video BIOS with regs; results come back in regs.
void Int10(Registers& regs);

// The rows of the current text mode: the BIOS data on EGA, VGA and MCGA, 25 elsewhere.
std::uint8_t BiosScreenRows();

// The segment the BIOS keeps the current mode's text in (B000h, B800h, or the
// multitasker's shadow buffer when the profile has one).
std::uint16_t BiosTextSegment();

// Reads an I/O port. Port 3DAh answers with the profile's retrace pattern.
std::uint8_t InPort(std::uint16_t port);

// The interrupt flag (CLI / STI); only counted and remembered on this machine.
void DisableInterrupts();
void EnableInterrupts();

}  // namespace platform
