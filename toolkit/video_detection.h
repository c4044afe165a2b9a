/*
 * Video adapter detection: which adapter and text mode are in use, how many
 * display pages there are, where text video memory lies, whether writes must
 * wait for the retrace (snow), the processor class and the normal cursor
 * shapes. InitVideo fills the video state and CurrentScreen once at start-up;
 * InitWindows later applies CheckZenithRom and DetectShadowBuffer.
 */
#pragma once

#include <cstdint>

namespace toolkit {

// Adapter codes of the BIOS display combination service.
inline constexpr std::uint8_t kAdapterMda = 1;
inline constexpr std::uint8_t kAdapterCga = 2;
inline constexpr std::uint8_t kAdapterEgaColour = 4;
inline constexpr std::uint8_t kAdapterEgaMono = 5;
inline constexpr std::uint8_t kAdapterVgaMono = 7;
inline constexpr std::uint8_t kAdapterVgaColour = 8;

// The video state, one copy, filled at start-up.
struct VideoState {
  std::uint8_t VideoMode = 3;                // BIOS mode at start-up, bit 7 cleared
  std::uint8_t ActiveAdapter = kAdapterCga;  // display combination code
  std::uint8_t LastPage = 0;                 // highest display page (0-7)
  std::uint16_t VideoSegment = 0xB800;       // B000h in mode 7, else B800h
  std::uint16_t PageZeroSegment = 0xB800;    // display page 0, or a shadow buffer
  std::uint8_t WritePage = 0;                // page that writes and cursor calls address
  std::uint16_t StartupCursor = 0x0607;
  std::uint16_t NormalCursor = 0x0607;
  std::uint8_t ProcessorClass = 0;  // 0 8086/88, 1 80186/188, 2 80286, 3 80386+
  bool CheckShadowBuffer = true;    // look for a multitasker's shadow buffer
  bool ShadowBufferInUse = false;
  bool DisplayCombinationPresent = false;  // the BIOS answered INT 10h AX=1A00h
  bool SnowDetected = false;               // the snow setting detection arrived at
};

extern VideoState Video;

// Start-up of the video layer: DetectVideo, then DetectProcessor.
void InitVideo();

// Finds the adapter, mode, pages, video memory, snow checking and cursor shapes.
void DetectVideo();

// Finds the processor class from the FLAGS and shift-count probes.
void DetectProcessor();

// Start-up of the window layer: restores the start-up cursor, made normal when
// it is hidden or otherwise above the adapter's normal shape.
void NormaliseCursor();

// Turns snow checking off on a Zenith machine ("ZDS CORP" at F000:800Ch).
void CheckZenithRom();

// Sends output to a multitasker's shadow buffer when one answers INT 10h AH=FEh.
void DetectShadowBuffer();

}  // namespace toolkit
