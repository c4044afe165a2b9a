/*
 * The options of one run: nine values the options screen edits and the three
 * printer control strings derived from them. One program-wide instance.
 */
#pragma once

#include <array>
#include <cstdint>

#include "platform/text/bounded_string.h"

namespace options {

using platform::BoundedString;

struct OptionSet {
  bool Floppy = false;
  BoundedString<21> FloppyName;
  bool RootDirectory = true;
  BoundedString<79> CurrentPath;  // the Path option; the walk moves it from directory to directory
  bool Print = true;
  std::uint8_t PrinterIndex = 2;  // 0..3, into PrinterProfiles
  bool PromptsDuringPrint = true;
  bool PrintTotals = true;
  bool SortByExtensions = false;
  BoundedString<10> CondensedOnCodes;
  BoundedString<10> CondensedOffCodes;
  BoundedString<4> FormFeedCodes;
};

// The options.
extern OptionSet Options;

// Volume label of the drive current at start-up (kept beside the options
// because SetDefaultOptions empties it).
extern BoundedString<11> VolumeLabel;

// How a Boolean option is shown, indexed by its byte.
inline const std::array<BoundedString<3>, 2> YesNoText = {BoundedString<3>("No "),
                                                          BoundedString<3>("Yes")};

// Sets every option and control string to its initial value and empties VolumeLabel.
void SetDefaultOptions();

}  // namespace options
