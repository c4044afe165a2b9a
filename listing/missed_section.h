/*
 * The section that closes the printout of a run which left directories out
 * of its catalogue or found files damaged: a rule, then for each kind its
 * count and one line for each, its reason and its path, paged by the page
 * model of PrinterLine.
 */
#pragma once

#include <string_view>
#include <vector>

namespace listing {

// One directory a run did not catalogue, or one file it found damaged, as
// the section prints it.
struct MissedLine {
  std::string_view reason;  // a few words: "too deep", "no permission" ...
  std::string_view path;    // the DOS path, as the page headers give paths
};

// Prints the section for directories and files (nothing when there are
// none): an empty line, a rule of 50 "=", then, where there are any,
// "Directories Not Catalogued   =" with the count in 8 columns and each
// directory's reason in 25 columns and its path; then "Damaged Files
// =" with its count and each file's reason, in 25 columns or as many as
// the longest needs and one more, and its path. The block begins a new
// page when PrinterLine is 0 or above 75, a count line when it is above
// 77, and any other line when it is above 78; it is printed condensed and
// leaves the printer at the normal setting.
void PrintMissedSection(const std::vector<MissedLine>& directories,
                        const std::vector<MissedLine>& files = {});

}  // namespace listing
