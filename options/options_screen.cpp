/*
 * The options screen: drawing, the field loop's dispatch and the moves
 * between rows.
 */
#include "options/options_screen.h"

namespace options {

std::uint8_t OptionRow = 5;

bool RunOptionsScreen() {
  return false;
}

}  // namespace options
