/*
 * The back matter's "Files Passed Over": the files of the box's folders
 * that are no disk of the box (a text, a picture of a label, a link to a
 * folder), each with why, in the order of their paths. The section is
 * printed only when there are such files; back_matter.cpp prints it with
 * its own page header and rows.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine.h"

namespace listing {

// The section's name line, legend, column headings and their rule.
struct PassedOverHeading {
  std::string_view name;
  std::string_view legend;
  std::string_view headings;
  std::string_view rule;
};
extern const PassedOverHeading kPassedOverHeading;

// The section's rows for files (empty when there are none): each file's
// path with why beside it, or on a row of its own below a long path (the
// host's text as printable code page 437), then a count.
std::vector<std::string> PassedOverRows(const std::vector<platform::PassedOverFile>& files,
                                        std::size_t row_chars);

}  // namespace listing
