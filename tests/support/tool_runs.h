/*
 * Test support: a real tool run as a child with a fixed environment and no
 * terminal input, its output gathered. The one runner behind the archivers'
 * and the disk-image tools' helpers.
 *
 *   std::string out = RunProgram(folder, {"mdir", "-i", image, "::"},
 *                                {"TZ=UTC", "LC_ALL=C"});
 */
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Runs argv in directory ("" for the current one) with environment
// ("NAME=value" each) over the process's own; gives its standard output and
// error together. Throws std::runtime_error with the command and that
// output when it cannot start or ends with a status other than 0.
std::string RunProgram(const std::string& directory, const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment);

}  // namespace testing_support
