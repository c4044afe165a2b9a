/*
 * PrintMissedSection: after the totals of a run, the directories the run
 * could not catalogue and the files it found damaged, one counted line each.
 */
#include "listing/missed_section.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "options/options.h"
#include "platform/printer/printer.h"

namespace listing {

namespace {

using platform::PrinterStream;

constexpr std::uint8_t kLastBlockStartLine = 75;  // the block's three lines and one line
constexpr std::uint8_t kLastCountLine = 77;       // a count and one line under it
constexpr std::uint8_t kLastLineLine = 78;        // as a body row
constexpr std::uint8_t kBlockLines = 2;
constexpr std::size_t kReasonColumns = 25;
constexpr int kCountWidth = 8;

// One kind's count line (title of 30 columns with its "=") and its lines,
// the reasons in reason_columns or wider.
void PrintPart(std::string_view title, const std::vector<MissedLine>& lines,
               std::size_t reason_columns) {
  if (Listing.PrinterLine > kLastCountLine)
    PrintPageHeader();
  PrinterStream.Write(title);
  PrinterStream.WriteNumber(static_cast<std::int32_t>(lines.size()), kCountWidth);
  PrinterStream.WriteLine();
  ++Listing.PrinterLine;
  for (const MissedLine& line : lines) {
    if (Listing.PrinterLine > kLastLineLine)
      PrintPageHeader();
    std::string reason(line.reason);
    reason.resize(std::max(reason.size() + 1, reason_columns), ' ');
    PrinterStream.Write(reason);
    PrinterStream.Write(line.path);
    PrinterStream.WriteLine();
    ++Listing.PrinterLine;
  }
}

}  // namespace

void PrintMissedSection(const std::vector<MissedLine>& directories,
                        const std::vector<MissedLine>& files) {
  if (directories.empty() && files.empty())
    return;
  const auto& opts = options::Options;
  if (Listing.PrinterLine == 0 || Listing.PrinterLine > kLastBlockStartLine)
    PrintPageHeader();
  PrinterStream.WriteLine();
  PrinterStream.Write(opts.CondensedOnCodes.View());
  PrinterStream.Write(std::string(50, '='));
  PrinterStream.WriteLine();
  Listing.PrinterLine += kBlockLines;
  if (!directories.empty())
    PrintPart("Directories Not Catalogued   =", directories, kReasonColumns);
  if (!files.empty()) {
    // A file's reason is often longer than a directory's: its paths stay in one column.
    std::size_t reason_columns = kReasonColumns;
    for (const MissedLine& file : files)
      reason_columns = std::max(reason_columns, file.reason.size() + 1);
    PrintPart("Damaged Files                =", files, reason_columns);
  }
  PrinterStream.Write(opts.CondensedOffCodes.View());
}

}  // namespace listing
