/*
 * The run-time's heap: a first-fit arena of 8-byte granules at
 * kHeapSegment:0000. Free blocks are kept in address order and merge with
 * their neighbours; every block handed out is remembered, so a release of
 * something never taken, with the wrong size or twice is caught.
 */
#include "platform/pc/heap.h"

#include <algorithm>

#include "platform/pc/pc_state.h"
#include "platform/pc/program_end.h"

namespace platform {

namespace {

constexpr std::uint32_t kGranuleBytes = 8;

std::uint32_t RoundUp(std::uint32_t size) {
  return (size + kGranuleBytes - 1) & ~(kGranuleBytes - 1);
}

// A normalised far pointer (offset 0-15), as the run-time hands out.
FarAddress ToFar(std::uint32_t linear) {
  return FarAddress{static_cast<std::uint16_t>(linear & 0xF),
                    static_cast<std::uint16_t>(linear >> 4)};
}

}  // namespace

void ResetHeap(BiosState& bios, std::uint32_t heap_bytes) {
  bios.heap_start = Linear(kHeapSegment, 0);
  bios.heap_size = std::min(heap_bytes, kHeapLimitBytes) & ~(kGranuleBytes - 1);
  bios.heap_free.clear();
  bios.heap_taken.clear();
  if (bios.heap_size > 0)
    bios.heap_free.push_back(HeapBlock{bios.heap_start, bios.heap_size});
}

FarAddress GetMem(std::uint16_t size) {
  BiosState& bios = pc_state.bios;
  if (size == 0)
    return FarAddress{};
  const std::uint32_t needed = RoundUp(size);
  if (needed > static_cast<std::uint32_t>(MaxAvail()))
    RunError(203, "GetMem (heap overflow)");
  auto block = std::find_if(bios.heap_free.begin(), bios.heap_free.end(),
                            [needed](const HeapBlock& b) { return b.size >= needed; });
  const std::uint32_t start = block->start;
  block->start += needed;
  block->size -= needed;
  if (block->size == 0)
    bios.heap_free.erase(block);
  bios.heap_taken[start] = needed;
  return ToFar(start);
}

void FreeMem(FarAddress block, std::uint16_t size) {
  BiosState& bios = pc_state.bios;
  if (size == 0 && block == FarAddress{})
    return;
  const std::uint32_t start = Linear(block);
  const auto taken = bios.heap_taken.find(start);
  if (taken == bios.heap_taken.end() || taken->second != RoundUp(size))
    RunError(204, "FreeMem (invalid pointer operation)");
  const std::uint32_t freed = taken->second;
  bios.heap_taken.erase(taken);

  auto next = std::find_if(bios.heap_free.begin(), bios.heap_free.end(),
                           [start](const HeapBlock& b) { return b.start > start; });
  auto at = bios.heap_free.insert(next, HeapBlock{start, freed});
  if (auto after = std::next(at);
      after != bios.heap_free.end() && at->start + at->size == after->start) {
    at->size += after->size;
    bios.heap_free.erase(after);
  }
  if (at != bios.heap_free.begin()) {
    auto before = std::prev(at);
    if (before->start + before->size == at->start) {
      before->size += at->size;
      bios.heap_free.erase(at);
    }
  }
}

std::int32_t MemAvail() {
  std::int64_t total = 0;
  for (const HeapBlock& b : pc_state.bios.heap_free)
    total += b.size;
  return static_cast<std::int32_t>(total);
}

std::int32_t MaxAvail() {
  std::uint32_t largest = 0;
  for (const HeapBlock& b : pc_state.bios.heap_free)
    largest = std::max(largest, b.size);
  return static_cast<std::int32_t>(largest);
}

}  // namespace platform
