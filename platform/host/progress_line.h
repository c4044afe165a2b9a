/*
 * A progress line on standard error, for a long run without a screen: one
 * line rewritten in place and cleared at the end. Shown only with
 * --display none and standard error a terminal; otherwise nothing is written.
 */
#pragma once

#include <string_view>

namespace platform {

// Shows text (UTF-8; controls are escaped, and it is cut to the terminal's width)
// as the progress line, in place of the one shown before.
void ShowProgressLine(std::string_view text);

// Clears the progress line, if one is shown.
void ClearProgressLine();

}  // namespace platform
