/*
 * The run-time's heap: an arena in the address space (memory.h) of the
 * profile's heap size, handing out blocks taken and released by size, with the
 * total of free memory and the largest free block.
 */
#pragma once

#include <cstdint>

#include "platform/pc/bios_state.h"
#include "platform/pc/memory.h"

namespace platform {

// Makes the arena at kHeapSegment:0000 fresh: heap_bytes (at most
// kHeapLimitBytes), all of it free.
void ResetHeap(BiosState& bios, std::uint32_t heap_bytes);

// Takes a block of size bytes; a request larger than MaxAvail() is a run-time
// error 203 (heap overflow), as on the original run-time.
FarAddress GetMem(std::uint16_t size);

// Gives back a block taken with GetMem, with the same size.
void FreeMem(FarAddress block, std::uint16_t size);

// Total of all free heap memory, in bytes.
std::int32_t MemAvail();

// Size of the largest free block, in bytes.
std::int32_t MaxAvail();

}  // namespace platform
