/*
 * Printed pages as UTF-8 text: one line per line fed, each character in the
 * column of its pitch cell, code page 437 turned into Unicode, no control
 * codes, no trailing blanks; a form feed between pages.
 */
#pragma once

#include <string>

#include "platform/printer/page_model.h"

namespace platform {

// The text of one page: its lines up to the last one with something on it,
// each ending in a line feed.
std::string PageAsText(const PrintedPage& page);

// The text of a whole job: the pages with a form feed between them.
std::string PagesAsText(const PageModel& model);

}  // namespace platform
