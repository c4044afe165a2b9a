/*
 * The one PC and its reset.
 */
#include "platform/pc/pc_state.h"

#include "platform/pc/clock.h"

namespace platform {

PcState pc_state;

void ResetPc(const PcConfig& config) {
  pc_state.config = config;
  pc_state.memory.fill(0);
  pc_state.display = std::make_unique<DisplayBackend>();
  pc_state.keys.reset();
  pc_state.clock = std::make_unique<FixedClock>();
  ResetBios(pc_state);
  ResetKeyboard(pc_state);
}

}  // namespace platform
