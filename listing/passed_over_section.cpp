/*
 * The rows of "Files Passed Over": paths in a column of kPathChars, why in
 * the rest of the row.
 */
#include "listing/passed_over_section.h"

#include "platform/dos/dos_names.h"

namespace listing {

namespace {

constexpr std::size_t kPathChars = 64;

// A host text (UTF-8 or not) as code page 437 with every control byte as "_".
std::string Printable(std::string_view text) {
  std::string printable = platform::HostNameToCp437(text);
  for (char& ch : printable) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F)
      ch = '_';
  }
  return printable;
}

}  // namespace

const PassedOverHeading kPassedOverHeading = {
    "Files Passed Over",
    "Files in the box's folders that are no disk of the box, in the order of their paths",
    "File                                                              Why",
    "----------------------------------------------------------------  "
    "---------------------------------------------------",
};

std::vector<std::string> PassedOverRows(const std::vector<platform::PassedOverFile>& files,
                                        std::size_t row_chars) {
  std::vector<std::string> rows;
  if (files.empty())
    return rows;
  for (const platform::PassedOverFile& file : files) {
    std::string path = Printable(file.given);
    const std::string why = Printable(file.why);
    if (path.size() > kPathChars) {
      // A long path takes the rows it needs, why below it.
      for (std::size_t at = 0; at < path.size(); at += row_chars)
        rows.push_back(path.substr(at, row_chars));
      rows.push_back(std::string(kPathChars + 2, ' ') + why);
      continue;
    }
    path.resize(kPathChars, ' ');
    rows.push_back(path + "  " + why);
  }
  rows.emplace_back();
  rows.push_back(std::to_string(files.size()) + (files.size() == 1 ? " file" : " files") +
                 " passed over.");
  return rows;
}

}  // namespace listing
