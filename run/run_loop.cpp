/*
 * Start-up, one run and the end of the program. Program-wide state: the
 * options (CurrentPath is the Path option), the listing state with the run
 * stamps and page state, the run state with StartDir and the totals.
 */
#include "run/run_loop.h"

#include "listing/listing_state.h"
#include "options/options.h"
#include "platform/dos.h"
#include "platform/program_end.h"
#include "run/directory_walk.h"
#include "run/run_stamps.h"
#include "run/run_state.h"

namespace run {

using listing::Listing;
using options::Options;

void RunProgram() {
  StartUp();
  RunOnce();
  ExitProgram(false);
}

void StartUp() {
  options::SetDefaultOptions();
  Run.StartDir = platform::GetCurrentDirectory();
  Listing.DateText = MakeDateText();
  Listing.TimeText = MakeTimeText();
  ReadVolumeLabel(options::VolumeLabel);
  Options.CurrentPath = platform::ParamStr(1);
  Listing.PageNumber = 1;
  Listing.PrinterLine = 0;
}

void RunOnce() {
  // The walk starts in the directory CurrentPath names; an empty path stays
  // in the current directory.
  ChangeDirectoryOrFail(Options.CurrentPath.View());
  Run.TotalDirs = 1;
  Run.TotalFiles = 0;
  Run.TotalHidden = 0;
  Listing.FileCount = 0;
  Run.DirCount = 0;
  WalkTree();
  ChangeDirectoryOrFail(Run.StartDir.View());
}

void ExitProgram(bool after_error) {
  (void)after_error;
  platform::Halt(0);
}

}  // namespace run
