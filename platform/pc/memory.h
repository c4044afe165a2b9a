/*
 * The virtual PC's real-mode address space: one megabyte of bytes, reached by
 * segment and offset. Linear address = segment * 16 + offset, wrapping at 1 MB.
 *
 *   0000:0400-04FF  BIOS data area (segment 0040h)
 *   1000:0000-      heap arena (see heap.h), at most kHeapLimitBytes
 *   A000:0000-AFFF  a multitasker's shadow buffer, when the profile has one
 *   B000:0000-BFFF  text video memory (B000h monochrome, B800h colour)
 *   F000:800C       ROM signature bytes; F000:FFFE machine model byte
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr std::uint32_t kMemoryBytes = 0x100000;
inline constexpr std::uint16_t kBiosDataSegment = 0x0040;
inline constexpr std::uint16_t kHeapSegment = 0x1000;
inline constexpr std::uint32_t kHeapLimitBytes = 0x90000;  // 1000:0000 up to A000:0000
inline constexpr std::uint16_t kShadowBufferSegment = 0xA000;
inline constexpr std::uint16_t kMonoVideoSegment = 0xB000;
inline constexpr std::uint16_t kColourVideoSegment = 0xB800;
inline constexpr std::uint16_t kRomSegment = 0xF000;
inline constexpr std::uint16_t kRomSignatureOffset = 0x800C;
inline constexpr std::uint16_t kRomModelOffset = 0xFFFE;

// BIOS data area fields (offsets in segment 0040h).
inline constexpr std::uint16_t kBiosVideoMode = 0x49;        // byte
inline constexpr std::uint16_t kBiosColumns = 0x4A;          // word
inline constexpr std::uint16_t kBiosPageLength = 0x4C;       // word, bytes per page
inline constexpr std::uint16_t kBiosCursorPositions = 0x50;  // 8 words: low column, high row
inline constexpr std::uint16_t kBiosCursorType = 0x60;       // word
inline constexpr std::uint16_t kBiosActivePage = 0x62;       // byte
inline constexpr std::uint16_t kBiosControllerPort = 0x63;   // word, 3D4h colour, 3B4h mono
inline constexpr std::uint16_t kBiosRowsMinusOne = 0x84;     // byte
inline constexpr std::uint16_t kBiosCharHeight = 0x85;       // word
inline constexpr std::uint16_t kBiosEgaInfo = 0x87;          // byte

// A real-mode far pointer, stored offset first as on a PC.
struct FarAddress {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  friend constexpr bool operator==(FarAddress, FarAddress) = default;
};

constexpr std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
  return ((static_cast<std::uint32_t>(segment) << 4) + offset) & (kMemoryBytes - 1);
}
constexpr std::uint32_t Linear(FarAddress address) {
  return Linear(address.segment, address.offset);
}

// Reads and writes single bytes and little-endian words of the address space.
std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset);
std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset);
void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);

// The host bytes behind [address, address + size); the range must not pass 1 MB.
std::uint8_t* HostPointer(FarAddress address, std::size_t size);

// Copies size bytes between two ranges of the address space (ranges may overlap).
void MoveMemory(FarAddress from, FarAddress to, std::size_t size);

}  // namespace platform
