/*
 * The printer profile table and ApplyPrinterProfile. The switching strings
 * are cut to the 10 bytes CondensedOnCodes and CondensedOffCodes hold.
 */
#include "options/printer_profiles.h"

#include "options/options.h"

namespace options {

const std::array<PrinterProfile, 4> PrinterProfiles = {{
    {"HP LaserJet ", "\x1B&k2S", "\x1B&k0S", "\x1B&k4S", "\x1B&l6D", "\x1B&l8D",
     "\x1B"
     "E"},
    {"Epson FX    ", "\x0F", "", "",
     "\x1B"
     "2",
     "\x1B"
     "0",
     "\x18"},
    {"IBM Graphics", "\x0F", "\x12",
     "\x1B"
     "M",
     "\x1B"
     "2",
     "\x1B"
     "0",
     "\x1B@"},
    {"No Printer  ", "", "", "", "", "", ""},
}};

void ApplyPrinterProfile() {
  const PrinterProfile& profile = PrinterProfiles[Options.PrinterIndex];
  Options.CondensedOnCodes = profile.CondensedPitch + profile.EightLinesPerInch;
  Options.CondensedOffCodes = profile.NormalPitch + profile.SixLinesPerInch;
}

}  // namespace options
