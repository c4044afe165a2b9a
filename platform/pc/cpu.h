/*
 * The processor model: answers the probes that tell an 8086/88, an 80186/188,
 * an 80286 and an 80386 or later apart, by the machine profile's class.
 */
#pragma once

#include <cstdint>

namespace platform {

// Loads FLAGS with value (POPF) and returns what reads back (PUSHF).
std::uint16_t FlagsRoundTrip(std::uint16_t value);

// Shifts value left by count (SHL reg, CL); 80186 and later mask the count to 5 bits.
std::uint16_t ShiftLeft(std::uint16_t value, std::uint8_t count);

}  // namespace platform
