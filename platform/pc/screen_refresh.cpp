/*
 * The timed refresh of the display while the program writes without waiting.
 */
#include "platform/pc/screen_refresh.h"

#include "platform/pc/keyboard.h"
#include "platform/pc/pc_state.h"

namespace platform {

namespace {
std::uint64_t last_refresh_ms = 0;
}

void RefreshScreen() {
  if (pc_state.display)
    pc_state.display->Refresh();
  if (pc_state.clock)
    last_refresh_ms = pc_state.clock->MonotonicMs();
}

void NoteDisplayCurrent() {
  if (pc_state.clock)
    last_refresh_ms = pc_state.clock->MonotonicMs();
}

void NoteScreenWrite() {
  if (!pc_state.clock)
    return;
  if (pc_state.clock->MonotonicMs() - last_refresh_ms < kRefreshIntervalMs)
    return;
  RefreshScreen();
  // A program that writes without waiting still sees Ctrl+C at once.
  PollKeyboard();
}

}  // namespace platform
