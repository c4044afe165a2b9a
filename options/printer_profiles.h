/*
 * The fixed table of printer models with their control codes, and the step
 * that turns the chosen model into the two switching strings the printed
 * listing sends. Control strings are raw bytes (ESC is 27).
 */
#pragma once

#include <array>

#include "platform/text/bounded_string.h"

namespace options {

struct PrinterProfile {
  platform::BoundedString<12> ModelName;  // exactly 12 characters, blank-padded
  platform::BoundedString<12> CondensedPitch;
  platform::BoundedString<12> NormalPitch;
  platform::BoundedString<12> ElitePitch;  // kept in the table, never sent
  platform::BoundedString<12> SixLinesPerInch;
  platform::BoundedString<12> EightLinesPerInch;
  platform::BoundedString<12> ResetCodes;  // kept in the table, never sent
};

// The four printer models, indexed 0..3 by Options.PrinterIndex.
extern const std::array<PrinterProfile, 4> PrinterProfiles;

// Sets CondensedOnCodes and CondensedOffCodes from the profile PrinterIndex selects.
void ApplyPrinterProfile();

}  // namespace options
