/*
 * The screen listing of one directory in the full-screen listing window.
 */
#pragma once

#include <string_view>

namespace listing {

// Shows FileLines[1..FileCount] in two columns, 38 entries to a page, with
// the path as the window's title, pausing for a key as the options say.
void ShowListing(std::string_view path);

}  // namespace listing
