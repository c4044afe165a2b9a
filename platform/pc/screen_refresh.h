/*
 * Keeping the display up to date while the program writes without waiting:
 * writers call NoteScreenWrite() once per operation, and the display is
 * refreshed when 30 ms or more have passed since it was last up to date.
 */
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint64_t kRefreshIntervalMs = 30;

// Tells the display that video memory changed; with each timed refresh the
// keyboard is polled too, so Ctrl+C ends a program that does not wait.
void NoteScreenWrite();

// Brings the display up to date now (the program waits, tests a key, ends).
void RefreshScreen();

// Notes that the display is up to date now: a key wait or look has just
// ended, and nothing was written since the refresh before it. The timed
// refresh counts from here, so the writes after a key go out together.
void NoteDisplayCurrent();

}  // namespace platform
