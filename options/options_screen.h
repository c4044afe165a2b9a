/*
 * The options screen: a full-screen window listing the nine options, one per
 * row, edited one row at a time by the field editors. Rows and columns count
 * inside the window's frame.
 */
#pragma once

#include <cstdint>

namespace options {

// The row whose field is edited next (5 to 16 once dispatched).
extern std::uint8_t OptionRow;

// Shows the options screen and lets the user edit the options; true when the
// user confirmed with End and the start path passed its test (it is then the
// current directory), false when the user left with Esc.
bool RunOptionsScreen();

}  // namespace options
