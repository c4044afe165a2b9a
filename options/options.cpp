#include "options/options.h"

namespace options {

OptionSet Options;
BoundedString<11> VolumeLabel;

void SetDefaultOptions() {
  Options.Floppy = false;
  Options.FloppyName = "";
  Options.RootDirectory = true;
  Options.CurrentPath = "";
  Options.Print = true;
  Options.PrinterIndex = 2;
  Options.PromptsDuringPrint = true;
  Options.PrintTotals = true;
  Options.SortByExtensions = false;
  Options.CondensedOnCodes = "\x0F";
  Options.CondensedOffCodes = "\x12";
  Options.FormFeedCodes = "\x0C";
  VolumeLabel = "";
}

}  // namespace options
