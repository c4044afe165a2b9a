/*
 * The processor model: FLAGS and shift-count probes per processor class.
 */
#include "platform/pc/cpu.h"

#include <gtest/gtest.h>

#include "platform/machine/machine.h"
#include "tests/support/test_machine.h"

namespace platform {
namespace {

struct CpuCase {
  std::uint8_t processor_class;
  std::uint16_t flags_from_0;
  std::uint16_t flags_from_7000;
  std::uint16_t flags_from_f0d5;
  std::uint16_t shift_1_by_33;
};

TEST(ProcessorModel, ProbesAnswerPerClass) {
  const CpuCase cases[] = {
      {0, 0xF000, 0xF000, 0xF0D5, 0x0000},
      {1, 0xF000, 0xF000, 0xF0D5, 0x0002},
      {2, 0x0000, 0x0000, 0x00D5, 0x0002},
      {3, 0x0000, 0x7000, 0x70D5, 0x0002},
  };
  for (const CpuCase& c : cases) {
    MachineConfig config;
    config.processor_class = c.processor_class;
    testing_support::FreshMachine(config);
    SCOPED_TRACE(static_cast<int>(c.processor_class));
    EXPECT_EQ(FlagsRoundTrip(0x0000), c.flags_from_0);
    EXPECT_EQ(FlagsRoundTrip(0x7000), c.flags_from_7000);
    EXPECT_EQ(FlagsRoundTrip(0xF0D5), c.flags_from_f0d5);
    EXPECT_EQ(ShiftLeft(1, 33), c.shift_1_by_33);
    EXPECT_EQ(ShiftLeft(0x0101, 4), 0x1010);
    EXPECT_EQ(ShiftLeft(1, 16), 0);
  }
}

}  // namespace
}  // namespace platform
