/*
 * The heap: first fit in 8-byte granules, merging of freed neighbours, the
 * free-memory figures, and the run-time errors of a bad request or release.
 */
#include "platform/pc/heap.h"

#include <gtest/gtest.h>

#include "platform/machine/machine.h"
#include "platform/pc/program_end.h"
#include "tests/support/test_machine.h"

namespace platform {
namespace {

class Heap : public testing::Test {
 protected:
  void SetUp() override {
    MachineConfig config;
    config.heap_bytes = 1000;  // 1000 is a whole number of granules
    testing_support::FreshMachine(config);
  }
  static std::uint32_t At(FarAddress a) { return Linear(a) - Linear(kHeapSegment, 0); }
};

// Runs f, expecting it to end the program with the run-time error code.
template <typename F>
void ExpectRunError(int code, F f) {
  try {
    f();
    ADD_FAILURE() << "no run-time error";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, code);
    EXPECT_EQ(end.report.rfind("Runtime error " + std::to_string(code) + " at ", 0), 0u)
        << end.report;
  }
}

TEST_F(Heap, FiguresAfterTakesAndReleases) {
  EXPECT_EQ(MemAvail(), 1000);
  EXPECT_EQ(MaxAvail(), 1000);

  const FarAddress a = GetMem(100);  // 104
  const FarAddress b = GetMem(200);  // 200
  const FarAddress c = GetMem(1);    // 8
  EXPECT_EQ(At(a), 0u);
  EXPECT_EQ(At(b), 104u);
  EXPECT_EQ(At(c), 304u);
  EXPECT_EQ(MemAvail(), 688);
  EXPECT_EQ(MaxAvail(), 688);

  FreeMem(a, 100);  // a hole of 104 before b
  EXPECT_EQ(MemAvail(), 792);
  EXPECT_EQ(MaxAvail(), 688);

  const FarAddress d = GetMem(50);  // first fit: into the hole
  EXPECT_EQ(At(d), 0u);
  EXPECT_EQ(MemAvail(), 736);

  FreeMem(b, 200);  // merges with the rest of the hole: 48 + 200
  EXPECT_EQ(MemAvail(), 936);
  EXPECT_EQ(MaxAvail(), 688);

  FreeMem(c, 1);  // joins both neighbours: 248 + 8 + 688
  EXPECT_EQ(MaxAvail(), 944);
  FreeMem(d, 50);
  EXPECT_EQ(MemAvail(), 1000);
  EXPECT_EQ(MaxAvail(), 1000);
  EXPECT_EQ(pc_state.bios.heap_free.size(), 1u);
}

TEST_F(Heap, BlocksAreNormalisedPointersIntoTheArena) {
  GetMem(24);
  const FarAddress b = GetMem(8);
  EXPECT_EQ(b.offset, 8);
  EXPECT_EQ(b.segment, kHeapSegment + 1);
}

TEST_F(Heap, TheWholeArenaCanBeTakenButNotOneByteMore) {
  const FarAddress all = GetMem(1000);
  EXPECT_EQ(MemAvail(), 0);
  EXPECT_EQ(MaxAvail(), 0);
  FreeMem(all, 1000);
  ExpectRunError(203, [] { GetMem(1001); });
}

TEST_F(Heap, RequestBeyondTheLargestFreeBlockIsAHeapOverflow) {
  const FarAddress a = GetMem(400);
  GetMem(200);
  FreeMem(a, 400);  // 400 + 400 free, but not in one piece
  EXPECT_EQ(MemAvail(), 800);
  ExpectRunError(203, [] { GetMem(401); });
}

TEST_F(Heap, BadReleasesAreInvalidPointerOperations) {
  const FarAddress a = GetMem(64);
  ExpectRunError(204, [] { FreeMem(FarAddress{0, kHeapSegment + 2}, 8); });  // never taken
  ExpectRunError(204, [&] { FreeMem(a, 72); });                              // wrong size
  FreeMem(a, 64);
  ExpectRunError(204, [&] { FreeMem(a, 64); });  // twice
  EXPECT_EQ(MemAvail(), 1000);
}

TEST(HeapSize, IsCappedAtTheLimitAndRoundedToGranules) {
  MachineConfig config;
  config.heap_bytes = kHeapLimitBytes + 4096;
  testing_support::FreshMachine(config);
  EXPECT_EQ(MemAvail(), static_cast<std::int32_t>(kHeapLimitBytes));
  config.heap_bytes = 1003;
  testing_support::FreshMachine(config);
  EXPECT_EQ(MemAvail(), 1000);
  config.heap_bytes = 0;
  testing_support::FreshMachine(config);
  EXPECT_EQ(MaxAvail(), 0);
  ExpectRunError(203, [] { GetMem(1); });
}

}  // namespace
}  // namespace platform
