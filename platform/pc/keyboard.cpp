/*
 * The keyboard: the BIOS typeahead buffer of 15 keys, oldest first, filled
 * from the keyboard back-end (pc_state.keys), and the two-code reads of the
 * run-time. Ctrl+C is the DOS break, as soon as the keyboard takes it.
 */
#include "platform/pc/keyboard.h"

#include <algorithm>
#include <array>

#include "platform/pc/pc_state.h"
#include "platform/pc/program_end.h"
#include "platform/pc/screen_refresh.h"

namespace platform {

namespace {

constexpr std::uint8_t kCtrlC = 3;
constexpr int kBreakExitStatus = 130;

// What runs before a key is read; room for every device that asks.
std::array<void (*)(), 4> before_key_read{};

PcKey TakeOldestKey() {
  KeyboardState& kb = pc_state.keyboard;
  const PcKey key = kb.buffer[0];
  std::copy(kb.buffer.begin() + 1, kb.buffer.begin() + static_cast<std::ptrdiff_t>(kb.count),
            kb.buffer.begin());
  --kb.count;
  return key;
}

PcKey WaitForKey() {
  for (;;) {
    if (!pc_state.keys)
      HaltWithMessage(2, "key script ran out");
    if (const std::optional<PcKey> key = pc_state.keys->NextKey(true))
      return *key;
    RefreshScreen();
  }
}

}  // namespace

void ResetKeyboard(PcState& pc) {
  pc.keyboard = {};
}

void PollKeyboard() {
  if (!pc_state.keys)
    return;
  // Polling stops when the buffer is full, so keys typed ahead of a long
  // wait (or a whole key script) are never lost to an overflow.
  while (pc_state.keyboard.count < kTypeaheadKeys) {
    const std::optional<PcKey> key = pc_state.keys->NextKey(false);
    if (!key)
      return;
    // The DOS break does not wait for the program to come to read it.
    if (key->char_code == kCtrlC)
      HaltWithMessage(kBreakExitStatus, "");
    StoreKey(*key);
  }
}

void AddBeforeKeyReadHook(void (*hook)()) {
  for (auto& slot : before_key_read) {
    if (slot == hook)
      return;
    if (slot == nullptr) {
      slot = hook;
      return;
    }
  }
}

bool StoreKey(PcKey key) {
  KeyboardState& kb = pc_state.keyboard;
  if (kb.count >= kTypeaheadKeys)
    return false;
  kb.buffer[kb.count++] = key;
  return true;
}

bool KeyPressed() {
  RefreshScreen();
  PollKeyboard();
  NoteDisplayCurrent();
  return pc_state.keyboard.scan_code_pending || pc_state.keyboard.count > 0;
}

std::uint8_t ReadKey() {
  RefreshScreen();
  KeyboardState& kb = pc_state.keyboard;
  if (kb.scan_code_pending) {
    kb.scan_code_pending = false;
    return kb.pending_scan_code;
  }
  for (void (*hook)() : before_key_read) {
    if (hook != nullptr)
      hook();
  }
  const PcKey key = kb.count > 0 ? TakeOldestKey() : WaitForKey();
  NoteDisplayCurrent();
  if (key.char_code == kCtrlC)
    HaltWithMessage(kBreakExitStatus, "");
  if (key.char_code == 0) {
    kb.scan_code_pending = true;
    kb.pending_scan_code = key.scan_code;
  }
  return key.char_code;
}

}  // namespace platform
