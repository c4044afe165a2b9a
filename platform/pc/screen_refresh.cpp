/*
 * The timed refresh of the display while the program writes without waiting.
 */
#include "platform/pc/screen_refresh.h"

#include "platform/pc/keyboard.h"
#include "platform/machine/machine.h"

namespace platform {

namespace {
std::uint64_t last_refresh_ms = 0;
}

void RefreshScreen() {
  if (machine.display)
    machine.display->Refresh();
  if (machine.clock)
    last_refresh_ms = machine.clock->MonotonicMs();
}

void NoteDisplayCurrent() {
  if (machine.clock)
    last_refresh_ms = machine.clock->MonotonicMs();
}

void NoteScreenWrite() {
  if (!machine.clock)
    return;
  if (machine.clock->MonotonicMs() - last_refresh_ms < kRefreshIntervalMs)
    return;
  RefreshScreen();
  // A program that writes without waiting still sees Ctrl+C at once.
  PollKeyboard();
}

}  // namespace platform
