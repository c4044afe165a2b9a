#include "run/run_state.h"

namespace run {

RunState Run;

}  // namespace run
