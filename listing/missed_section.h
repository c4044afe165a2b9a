/*
 * The section that closes the printout of a run which left directories out
 * of its catalogue: a rule, their count, and one line for each, its reason
 * and its path, paged by the page model of PrinterLine.
 */
#pragma once

#include <string_view>
#include <vector>

namespace listing {

// One directory a run did not catalogue, as the section prints it.
struct MissedLine {
  std::string_view reason;  // a few words: "too deep", "no permission" ...
  std::string_view path;    // the DOS path, as the page headers give paths
};

// Prints the section for lines (nothing when there are none): an empty
// line, a rule of 50 "=", "Directories Not Catalogued   =" with the count
// in 8 columns, then each line's reason in 25 columns and its path. The
// block begins a new page when PrinterLine is 0 or above 75, and a line
// when it is above 78; it is printed condensed and leaves the printer at
// the normal setting.
void PrintMissedSection(const std::vector<MissedLine>& lines);

}  // namespace listing
