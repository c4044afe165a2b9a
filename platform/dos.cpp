#include "platform/machine.h"

namespace platform {

void ResetDos(Machine& m) { m.dos = {}; }

}  // namespace platform
