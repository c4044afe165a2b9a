/*
 * Start-up, the runs and the end of the program. Program-wide state: the
 * options (CurrentPath is the Path option), the listing state with the run
 * stamps and page state, the run state with the saved screen, StartDir and
 * the totals. The listing window, opened at start-up, stays open until the
 * end; the walk's listings and the exit lines are written into it.
 */
#include "run/run_loop.h"

#include <string>

#include "listing/floppy_heading.h"
#include "listing/intro_screen.h"
#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "listing/totals_block.h"
#include "options/options.h"
#include "options/options_screen.h"
#include "platform/dos/dos.h"
#include "platform/host/box_list.h"
#include "platform/pc/console.h"
#include "platform/pc/program_end.h"
#include "run/box_run.h"
#include "run/directory_walk.h"
#include "run/missed_directories.h"
#include "run/run_again.h"
#include "run/run_record.h"
#include "run/run_stamps.h"
#include "run/run_state.h"
#include "toolkit/failure_report.h"
#include "toolkit/screen_surface.h"
#include "toolkit/string_helpers.h"
#include "toolkit/video_detection.h"
#include "toolkit/window_output.h"
#include "toolkit/window_stack.h"

namespace run {

using listing::Listing;
using options::Options;

void RunProgram() {
  if (!platform::BoxImages().empty())
    RunBox();
  StartUp();
  RunOnce();
  while (AskRunAgain()) {
    platform::SwapFloppies();
    RunOnce();
  }
  ExitProgram(false);
}

void StartUp() {
  // PrinterStream is bound to LPT1 in raw mode by the machine's start-up; it
  // opens its destination with the first byte sent.
  toolkit::InitVideo();
  toolkit::NormaliseCursor();
  toolkit::WindowErrorHook = toolkit::ReportWindowError;
  options::SetDefaultOptions();

  Run.SavedTextMode = platform::CurrentTextMode();
  Run.SavedTextAttr = platform::TextAttribute();
  toolkit::InitWindows(0x1F, true);
  Run.StartDir = platform::GetCurrentDirectory();
  Listing.DateText = MakeDateText();
  Listing.TimeText = MakeTimeText();
  ReadVolumeLabel(options::VolumeLabel);
  Options.CurrentPath = platform::ParamStr(1);

  listing::ShowIntroScreen();
  toolkit::OpenWindow(1, 1, 25, 80, 0x1F, 0x1F, 3, 26);
  Listing.PageNumber = 1;
  Listing.PrinterLine = 0;
  StartRunRecord();
}

void RunOnce() {
  if (!options::RunOptionsScreen())
    ExitProgram(true);
  CatalogueRun();
}

void CatalogueRun(const std::string& start_problem) {
  NoteDiskBegun(start_problem);
  listing::StartRunOnPaper();
  // A start directory that could not be entered leaves nothing visited.
  Run.TotalDirs = start_problem.empty() ? 1 : 0;
  Run.TotalFiles = 0;
  Run.TotalHidden = 0;
  Listing.FileCount = 0;
  Run.DirList.Clear();
  Run.MissedInRun.clear();
  Run.DamageNotesAtStart = platform::DamageNotes();
  toolkit::SetCursorMode(toolkit::kCursorHidden);
  if (start_problem.empty())
    WalkTree();
  // A box's disk that listed nothing before anything was printed still
  // heads its place on paper with its name.
  if (!platform::BoxImages().empty() && Options.Print && Listing.PrinterLine == 0)
    listing::PrintPageHeader();
  if (Options.Print)
    PrintDiskProblem();
  toolkit::SetCursorMode(toolkit::kCursorShown);
  if (Options.PrintTotals) {
    listing::PrintTotalsBlock(Run.TotalFiles, Run.TotalHidden, Run.TotalDirs);
  }
  // What the run left out closes its printout, after the totals or in their place.
  if (Options.Print)
    PrintMissedInRun();
  NoteDiskEnded();
  ChangeDirectoryOrFail(Run.StartDir.View());
}

void WriteExitLines(bool after_error) {
  if (after_error) {
    // The current directory stays where the options screen left it.
    toolkit::WriteCentred(12, "Vornakel Exiting Due to Error");
    return;
  }
  ChangeDirectoryOrFail(Run.StartDir.View());
  const platform::BoundedString<79> directory = platform::GetCurrentDirectory();
  const platform::String drive = toolkit::CopyText(directory, 1, 1);
  const platform::String path = toolkit::CopyText(directory, 3, 255);
  toolkit::WriteAt(10, 1, "Disk Volume   = " + options::VolumeLabel);
  toolkit::WriteAt(12, 1, "Current Drive = " + drive);
  toolkit::WriteAt(14, 1, "Current Path  = " + path);
}

void ExitProgram(bool after_error) {
  PrintBackMatterIfWanted();
  // Every end leaves the paper whole, whether or not the last run printed.
  listing::EjectPageInProgress();
  WriteExitLines(after_error);
  toolkit::CloseWindow();
  platform::SetTextMode(Run.SavedTextMode);
  platform::SetTextAttribute(Run.SavedTextAttr);
  platform::ClearScreen();
  // The closing message: each part on lines of its own.
  std::string message;
  for (std::string part : {MissedDirectoriesMessage(Run.Missed), platform::DamagedFilesMessage(),
                           RecordClosingMessage()}) {
    while (!part.empty() && part.back() == '\n')
      part.pop_back();
    if (!part.empty())
      message += (message.empty() ? "" : "\n") + part;
  }
  const std::string passed_over = PassedOverMessage();
  if (!message.empty()) {
    platform::HaltWithMessage(kIncompleteCatalogueStatus,
                              passed_over.empty() ? message : message + "\n" + passed_over);
  }
  if (!passed_over.empty())
    platform::HaltWithMessage(0, passed_over);
  platform::Halt(0);
}

}  // namespace run
