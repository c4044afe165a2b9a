/*
 * Puts the machine's BIOS state back to its initial default values.
 */
#include "platform/machine.h"

namespace platform {

void ResetBios(Machine& m) { m.bios = {}; }

}  // namespace platform
