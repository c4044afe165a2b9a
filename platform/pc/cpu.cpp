/*
 * The processor model: the FLAGS and shift-count behaviour by which the
 * machine profile's processor class can be told apart.
 */
#include "platform/pc/cpu.h"

#include "platform/pc/pc_state.h"

namespace platform {

namespace {
constexpr std::uint16_t kFlagsBits12To15 = 0xF000;
constexpr std::uint16_t kFlagsBit15 = 0x8000;
}  // namespace

std::uint16_t FlagsRoundTrip(std::uint16_t value) {
  switch (pc_state.bios.processor_class) {
    case 0:
    case 1:
      // The 8086 family has no bits 12-15 and reads them back as ones.
      return value | kFlagsBits12To15;
    case 2:
      // Real mode on an 80286 keeps IOPL and NT clear.
      return value & ~kFlagsBits12To15;
    default:
      return value & ~kFlagsBit15;
  }
}

std::uint16_t ShiftLeft(std::uint16_t value, std::uint8_t count) {
  // The 8086 shifts by the whole count; later parts use only its low five bits.
  const unsigned effective = pc_state.bios.processor_class == 0 ? count : (count & 0x1F);
  if (effective >= 16)
    return 0;
  return static_cast<std::uint16_t>(value << effective);
}

}  // namespace platform
