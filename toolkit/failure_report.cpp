/*
 * The failure hook and the report box it shows: an inner window of 5 x 42
 * centred on display page 0 over whatever the screen holds, then a halt with
 * exit status 1 that leaves the report visible.
 */
#include "toolkit/failure_report.h"

#include "platform/pc/heap.h"
#include "platform/pc/program_end.h"
#include "platform/text/bounded_string.h"
#include "toolkit/screen_surface.h"
#include "toolkit/string_helpers.h"
#include "toolkit/video_detection.h"
#include "toolkit/window_output.h"
#include "toolkit/window_stack.h"

namespace toolkit {

WindowErrorProc WindowErrorHook = nullptr;

void InitWindowErrors() {
  WindowErrorHook = ReportWindowError;
}

void RaiseWindowError(WindowError code) {
  if (WindowErrorHook != nullptr)
    WindowErrorHook(code);
}

std::string_view WindowErrorMessage(WindowError code) {
  switch (code) {
    case WindowError::NotEnoughHeap:
      return "Not enough Heap space!";
    case WindowError::TooManyWindows:
      return "Too many Windows!";
    case WindowError::TooManyVirtualWindows:
      return "Too many Virtual Windows!";
    case WindowError::PermOutOfOrder:
      return "Perm window out of order!";
    case WindowError::NoWindowToRemove:
      return "No window to remove!";
    case WindowError::HiddenNotFound:
      return "Hidden window not found!";
    case WindowError::VirtualNotFound:
      return "Virtual screen not found!";
    case WindowError::PageNotAvailable:
      return "Video page not available!";
  }
  return "";
}

void ReportWindowError(WindowError code) {
  const platform::BoundedString<40> line1 = WindowErrorMessage(code);
  platform::BoundedString<40> line2;
  if (code == WindowError::NotEnoughHeap) {
    line2 = "Mem=" + IntToText(platform::MemAvail(), 0) + "/" +
            "Max=" + IntToText(platform::MaxAvail(), 0);
  }

  // The stack is dropped, not closed: nothing is restored and nothing freed.
  WorkingPage.TopWindow = 0;
  WorkingPage.ActiveWindow = 0;
  WorkingPage.CurrentWindow = WorkingPage.WindowTable[0];
  CurrentScreen = WorkingPage.CurrentWindow.Screen;

  SetWritePage(0);
  ShowPage(0);

  WorkingPage.NextWindowStyle = StyleInner;
  OpenWindow(0, 0, 5, 42, 0x70, 0xF0, 3, 26);
  WriteCentred(1, line1);
  WriteCentred(2, line2);
  WriteCentred(3, "Program halted.");

  SetCursorShape(Video.StartupCursor);
  // A halted program has failed, whatever the report box says.
  platform::HaltShowingScreen(kWindowFailureStatus);
}

}  // namespace toolkit
