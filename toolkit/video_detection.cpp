/*
 * Video adapter detection through INT 10h, the BIOS data area and the ROM
 * bytes, and the processor probe. Every service that does not answer leaves
 * the previous guess in force.
 */
#include "toolkit/video_detection.h"

#include <cstring>

#include "platform/pc/cpu.h"
#include "platform/pc/memory.h"
#include "platform/pc/video_bios.h"
#include "toolkit/screen_surface.h"

namespace toolkit {

VideoState Video;

namespace {

using platform::High;
using platform::kBiosDataSegment;
using platform::Low;
using platform::MakeWord;
using platform::PeekByte;
using platform::PeekWord;

constexpr std::uint8_t kModelConvertible = 0xF9;
constexpr std::uint8_t kModelPcJr = 0xFD;
constexpr std::uint16_t kLcdDisplayId = 0x5140;
constexpr std::uint8_t kEgaNotActive = 0x08;           // bit 3 of 0040:0087
constexpr std::uint8_t kEgaCursorEmulationOff = 0x01;  // bit 0 of 0040:0087
constexpr char kZenithSignature[] = "ZDS CORP";

platform::Registers CallVideoBios(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                                  std::uint16_t dx = 0) {
  platform::Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  platform::Int10(regs);
  return regs;
}

// The services that can correct the first guess, in turn: the
// Convertible's LCD, a 3270 PC, the display combination service, an EGA.
// Returning goes on to fill in the surface.
void RefineFirstGuess(std::uint8_t model, bool& snow) {
  if (model == kModelConvertible) {
    const platform::Registers regs = CallVideoBios(MakeWord(0x15, 0));
    if (PeekWord(regs.es, regs.di) == kLcdDisplayId) {
      snow = false;
      if (Video.ActiveAdapter == kAdapterMda)
        Video.LastPage = 3;
    }
    return;
  }

  // A 3270 table whose byte 2 is FFh describes no display: on to the next service.
  const platform::Registers pc3270 = CallVideoBios(0x3000);
  if (pc3270.cx != 0 || pc3270.dx != 0) {
    const std::uint8_t kind = PeekByte(pc3270.cx, static_cast<std::uint16_t>(pc3270.dx + 2));
    if (kind != 0xFF) {
      if (Video.ActiveAdapter != kAdapterMda)
        snow = false;
      const std::uint8_t flags = PeekByte(pc3270.cx, static_cast<std::uint16_t>(pc3270.dx + 6));
      if (kind == 0 || !(flags & 0x04))
        Video.LastPage = 0;
      return;
    }
  }

  const platform::Registers combination = CallVideoBios(0x1A00);
  if (Low(combination.ax) == 0x1A) {
    Video.DisplayCombinationPresent = true;
    Video.ActiveAdapter = Low(combination.bx);
    if (Video.ActiveAdapter >= 7 && Video.ActiveAdapter <= 0x7F) {
      CallVideoBios(0x1200, 0x34);  // BIOS cursor emulation on
      Video.LastPage = 7;
      snow = false;
      return;
    }
  }

  const platform::Registers ega = CallVideoBios(MakeWord(0x12, 0), 0x10);
  if (Low(ega.bx) == 0x10)
    return;  // no EGA answered
  const std::uint8_t code = Video.DisplayCombinationPresent
                                ? Video.ActiveAdapter
                                : (High(ega.bx) == 0 ? kAdapterEgaColour : kAdapterEgaMono);
  if (PeekByte(kBiosDataSegment, platform::kBiosEgaInfo) & kEgaNotActive)
    return;  // the EGA is not the active display
  Video.ActiveAdapter = code;
  Video.LastPage = (Low(ega.bx) == 0 && Video.VideoMode >= 2) ? 3 : 7;
  snow = false;
}

}  // namespace

void InitVideo() {
  DetectVideo();
  DetectProcessor();
}

void DetectVideo() {
  const platform::Registers mode_regs = CallVideoBios(MakeWord(0x0F, 0));
  Video.VideoMode = Low(mode_regs.ax) & 0x7F;
  const std::uint8_t columns = High(mode_regs.ax);
  Video.WritePage = High(mode_regs.bx);

  const std::uint8_t model = PeekByte(platform::kRomSegment, platform::kRomModelOffset);

  bool snow = false;
  if (Video.VideoMode == 7) {
    Video.VideoSegment = platform::kMonoVideoSegment;
    Video.ActiveAdapter = kAdapterMda;
    Video.LastPage = 0;
  } else {
    Video.VideoSegment = platform::kColourVideoSegment;
    Video.ActiveAdapter = kAdapterCga;
    if (Video.VideoMode <= 1) {
      Video.LastPage = 7;
    } else {
      Video.LastPage = 3;
      snow = model != kModelPcJr;
    }
  }

  RefineFirstGuess(model, snow);

  Video.SnowDetected = snow;
  CurrentScreen.SnowCheck = snow;
  CurrentScreen.Buffer = {0, Video.VideoSegment};
  CurrentScreen.OutputPosition = 0;
  Video.PageZeroSegment = Video.VideoSegment;
  CurrentScreen.Rows =
      Video.ActiveAdapter < kAdapterEgaColour
          ? 25
          : static_cast<std::uint8_t>(PeekByte(kBiosDataSegment, platform::kBiosRowsMinusOne) + 1);
  CurrentScreen.Columns = columns;
  CurrentScreen.Size = static_cast<std::uint16_t>(CurrentScreen.Rows * CurrentScreen.Columns * 2);

  Video.StartupCursor = PeekWord(kBiosDataSegment, platform::kBiosCursorType);
  if (Video.ActiveAdapter == kAdapterMda && Low(Video.StartupCursor) < 0x0C) {
    Video.StartupCursor = 0x0B0C;
  }

  Video.NormalCursor = Video.VideoMode == 7 ? 0x0B0C : 0x0607;
  if (Video.ActiveAdapter == kAdapterEgaColour || Video.ActiveAdapter == kAdapterEgaMono) {
    const std::uint8_t info = PeekByte(kBiosDataSegment, platform::kBiosEgaInfo);
    if (CurrentScreen.Rows == 25) {
      platform::PokeByte(kBiosDataSegment, platform::kBiosEgaInfo, info & ~kEgaCursorEmulationOff);
    } else {
      platform::PokeByte(kBiosDataSegment, platform::kBiosEgaInfo, info | kEgaCursorEmulationOff);
      const std::uint16_t char_height = PeekWord(kBiosDataSegment, platform::kBiosCharHeight);
      Video.NormalCursor = MakeWord(static_cast<std::uint8_t>(char_height - 2), 0);
    }
  }
}

void DetectProcessor() {
  // The virtual processor keeps no FLAGS of its own outside the probes, so
  // there is no earlier value to put back.
  if (platform::FlagsRoundTrip(0) & 0x8000) {
    // The 80186 masks the shift count to 5 bits; the 8086 shifts all 33 times.
    Video.ProcessorClass = platform::ShiftLeft(1, 33) == 0 ? 0 : 1;
  } else {
    Video.ProcessorClass = (platform::FlagsRoundTrip(0x7000) & 0x7000) ? 3 : 2;
  }
}

void NormaliseCursor() {
  SetCursorShape(Video.StartupCursor);
  if (GetCursorShape() > Video.NormalCursor)
    SetCursorShape(Video.NormalCursor);
}

void CheckZenithRom() {
  if (!CurrentScreen.SnowCheck)
    return;
  char signature[8];
  for (std::uint16_t i = 0; i < 8; ++i) {
    signature[i] = static_cast<char>(PeekByte(
        platform::kRomSegment, static_cast<std::uint16_t>(platform::kRomSignatureOffset + i)));
  }
  if (std::memcmp(signature, kZenithSignature, 8) == 0) {
    CurrentScreen.SnowCheck = false;
    Video.SnowDetected = false;
  }
}

void DetectShadowBuffer() {
  platform::Registers regs;
  regs.ax = MakeWord(0xFE, 0);
  regs.es = Video.VideoSegment;
  regs.di = 0;
  platform::Int10(regs);
  if (regs.es != Video.VideoSegment) {
    CurrentScreen.Buffer = {regs.di, regs.es};
    Video.PageZeroSegment = regs.es;
    CurrentScreen.SnowCheck = false;
    Video.ShadowBufferInUse = true;
  } else {
    Video.ShadowBufferInUse = false;
  }
}

}  // namespace toolkit
