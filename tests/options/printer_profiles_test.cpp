// Tests for the printer profile table and the switching strings made from it.
#include "options/printer_profiles.h"

#include <gtest/gtest.h>

#include <string>

#include "options/options.h"
#include "tests/support/test_machine.h"

namespace {

using options::ApplyPrinterProfile;
using options::Options;
using options::PrinterProfiles;

// Checks the printer table byte for byte, then the two strings that ApplyPrinterProfile builds
// from it for the profile at Options.PrinterIndex. The caller sets the index first and then
// applies it, and the result lands in the global Options. Bytes turns decimal codes into a string,
// so control codes can be written as numbers. The tests that read Options start from a fresh
// machine and SetDefaultOptions, so nothing carries over from another test.
std::string Bytes(std::initializer_list<int> codes) {
  std::string text;
  for (int code : codes)
    text += static_cast<char>(code);
  return text;
}

TEST(PrinterProfiles, HoldEveryCodeByteForByte) {
  struct Row {
    std::string name, condensed, normal, elite, six, eight, reset;
  };
  // Names are padded with blanks to 12 characters. An empty string means the profile has no code
  // for that setting, as with normal and elite pitch on the Epson FX.
  const Row rows[] = {
      {"HP LaserJet ", Bytes({27, 38, 107, 50, 83}), Bytes({27, 38, 107, 48, 83}),
       Bytes({27, 38, 107, 52, 83}), Bytes({27, 38, 108, 54, 68}), Bytes({27, 38, 108, 56, 68}),
       Bytes({27, 69})},
      {"Epson FX    ", Bytes({15}), "", "", Bytes({27, 50}), Bytes({27, 48}), Bytes({24})},
      {"IBM Graphics", Bytes({15}), Bytes({18}), Bytes({27, 77}), Bytes({27, 50}), Bytes({27, 48}),
       Bytes({27, 64})},
      {"No Printer  ", "", "", "", "", "", ""},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& p = PrinterProfiles[i];
    const Row& r = rows[i];
    EXPECT_EQ(p.ModelName.View(), r.name) << i;
    EXPECT_EQ(p.ModelName.Length(), 12u) << i;
    EXPECT_EQ(p.CondensedPitch.View(), r.condensed) << i;
    EXPECT_EQ(p.NormalPitch.View(), r.normal) << i;
    EXPECT_EQ(p.ElitePitch.View(), r.elite) << i;
    EXPECT_EQ(p.SixLinesPerInch.View(), r.six) << i;
    EXPECT_EQ(p.EightLinesPerInch.View(), r.eight) << i;
    EXPECT_EQ(p.ResetCodes.View(), r.reset) << i;
  }
}

TEST(PrinterProfiles, ApplyBuildsTheSwitchingStrings) {
  struct Case {
    std::uint8_t index;
    std::string on, off;
  };
  // The on string is condensed pitch followed by eight lines per inch, the off string normal pitch
  // followed by six. For index 1 normal pitch is empty, so only 27, 50 remains.
  const Case cases[] = {
      {0, Bytes({27, 38, 107, 50, 83, 27, 38, 108, 56, 68}),
       Bytes({27, 38, 107, 48, 83, 27, 38, 108, 54, 68})},
      {1, Bytes({15, 27, 48}), Bytes({27, 50})},
      {2, Bytes({15, 27, 48}), Bytes({18, 27, 50})},
      {3, "", ""},
  };
  testing_support::FreshMachine();
  options::SetDefaultOptions();
  EXPECT_EQ(Options.PrinterIndex, 2);
  // A later choice replaces the earlier strings entirely, whatever came before.
  for (const Case& c : cases) {
    Options.PrinterIndex = c.index;
    ApplyPrinterProfile();
    EXPECT_EQ(Options.CondensedOnCodes.View(), c.on) << int(c.index);
    EXPECT_EQ(Options.CondensedOffCodes.View(), c.off) << int(c.index);
  }
  // Goes from the empty strings of index 3 back to the longest ones: two codes of 5 bytes each
  // make 10.
  Options.PrinterIndex = 0;
  ApplyPrinterProfile();
  EXPECT_EQ(Options.CondensedOnCodes.Length(), 10u);
  EXPECT_EQ(Options.CondensedOffCodes.Length(), 10u);
}

TEST(PrinterProfiles, DefaultsBeforeTheFirstChoice) {
  testing_support::FreshMachine();
  options::SetDefaultOptions();
  // Although PrinterIndex is already 2, the defaults hold just the pitch codes; applying profile 2
  // would add 27, 48 and 27, 50 for the line spacing.
  EXPECT_EQ(Options.CondensedOnCodes.View(), Bytes({15}));
  EXPECT_EQ(Options.CondensedOffCodes.View(), Bytes({18}));
  EXPECT_EQ(Options.FormFeedCodes.View(), Bytes({12}));
}

}  // namespace
