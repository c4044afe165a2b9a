#include "platform/machine.h"

namespace platform {

void ResetKeyboard(Machine& m) { m.keyboard = {}; }

}  // namespace platform
