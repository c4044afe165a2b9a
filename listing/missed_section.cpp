/*
 * PrintMissedSection: after the totals of a run, the directories the run
 * could not catalogue, one counted line each.
 */
#include "listing/missed_section.h"

#include <cstdint>
#include <string>

#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "options/options.h"
#include "platform/printer/printer.h"

namespace listing {

namespace {

using platform::PrinterStream;

constexpr std::uint8_t kLastBlockStartLine = 75;  // the block's three lines and one directory
constexpr std::uint8_t kLastLineLine = 78;        // as a body row
constexpr std::uint8_t kBlockLines = 3;
constexpr std::size_t kReasonColumns = 25;
constexpr int kCountWidth = 8;

}  // namespace

void PrintMissedSection(const std::vector<MissedLine>& lines) {
  if (lines.empty())
    return;
  const auto& opts = options::Options;
  if (Listing.PrinterLine == 0 || Listing.PrinterLine > kLastBlockStartLine)
    PrintPageHeader();
  PrinterStream.WriteLine();
  PrinterStream.Write(opts.CondensedOnCodes.View());
  PrinterStream.Write(std::string(50, '='));
  PrinterStream.WriteLine();
  PrinterStream.Write("Directories Not Catalogued   =");
  PrinterStream.WriteNumber(static_cast<std::int32_t>(lines.size()), kCountWidth);
  PrinterStream.WriteLine();
  Listing.PrinterLine += kBlockLines;
  for (const MissedLine& line : lines) {
    if (Listing.PrinterLine > kLastLineLine)
      PrintPageHeader();
    std::string reason(line.reason);
    reason.resize(std::max(reason.size() + 1, kReasonColumns), ' ');
    PrinterStream.Write(reason);
    PrinterStream.Write(line.path);
    PrinterStream.WriteLine();
    ++Listing.PrinterLine;
  }
  PrinterStream.Write(opts.CondensedOffCodes.View());
}

}  // namespace listing
