/*
 * Resetting the toolkit's module state, for a fresh start in tests.
 */
#include "toolkit/toolkit_state.h"

#include "toolkit/failure_report.h"
#include "toolkit/frames.h"
#include "toolkit/screen_surface.h"
#include "toolkit/video_detection.h"
#include "toolkit/window_stack.h"

namespace toolkit {

void ResetToolkit() {
  Video = {};
  CurrentScreen = {};
  WorkingPage = {};
  CursorOwner = 0;
  WindowBlocks = {};
  ExplodeDelay = 12;
  WindowErrorHook = nullptr;
}

}  // namespace toolkit
