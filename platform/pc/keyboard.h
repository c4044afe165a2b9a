/*
 * The keyboard: a 15-key typeahead buffer, as the BIOS has, filled from the
 * keyboard back-end (terminal or key script). A read gives a character code,
 * or 0 and then the key's scan code at the next read.
 */
#pragma once

#include <cstdint>

#include "platform/pc/backends.h"

namespace platform {

// True when a key waits in the typeahead buffer (or at the back-end).
bool KeyPressed();

// Waits for a key and returns its next code: a character, or 0 then a scan code.
std::uint8_t ReadKey();

// Moves the keys the back-end has ready into the typeahead buffer, without
// waiting; keys the buffer has no room for stay at the back-end. Ctrl+C ends
// the program (status 130).
void PollKeyboard();

// Adds what runs before each key is read (not before the scan code half of
// a two-code key), so a device can hand on what it holds before the program
// may wait: LPT1 adds it at reset, a manifest when it opens. A hook added
// before is not added again.
void AddBeforeKeyReadHook(void (*hook)());

// Puts a key into the typeahead buffer, as the keyboard interrupt does; a key
// that finds the buffer full is dropped (false).
bool StoreKey(PcKey key);

// Scan codes of the named keys.
namespace scan {
inline constexpr std::uint8_t kF1 = 59, kF10 = 68, kHome = 71, kUp = 72, kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81;
inline constexpr std::uint8_t kIns = 82, kDel = 83, kF11 = 133, kF12 = 134;
}  // namespace scan

}  // namespace platform
