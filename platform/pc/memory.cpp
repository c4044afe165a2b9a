/*
 * Bytes and words of the virtual PC's address space.
 */
#include "platform/pc/memory.h"

#include <cassert>
#include <cstring>

#include "platform/pc/pc_state.h"

namespace platform {

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) {
  return pc_state.memory[Linear(segment, offset)];
}

std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
  const std::uint32_t at = Linear(segment, offset);
  return static_cast<std::uint16_t>(pc_state.memory[at] |
                                    (pc_state.memory[(at + 1) & (kMemoryBytes - 1)] << 8));
}

void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  pc_state.memory[Linear(segment, offset)] = value;
}

void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  const std::uint32_t at = Linear(segment, offset);
  pc_state.memory[at] = static_cast<std::uint8_t>(value & 0xFF);
  pc_state.memory[(at + 1) & (kMemoryBytes - 1)] = static_cast<std::uint8_t>(value >> 8);
}

std::uint8_t* HostPointer(FarAddress address, std::size_t size) {
  const std::uint32_t at = Linear(address);
  assert(at + size <= kMemoryBytes);
  (void)size;
  return pc_state.memory.data() + at;
}

void MoveMemory(FarAddress from, FarAddress to, std::size_t size) {
  if (size == 0)
    return;
  std::memmove(HostPointer(to, size), HostPointer(from, size), size);
}

}  // namespace platform
