/*
 * PrintTotalsBlock: the closing block of a printed run, five counted lines,
 * labels of 30 columns and counts right-aligned in the 8 after them.
 */
#include "listing/totals_block.h"

#include <string>

#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "options/options.h"
#include "platform/printer/printer.h"

namespace listing {

namespace {

using platform::PrinterStream;

constexpr std::uint8_t kLastTotalsStartLine = 70;
constexpr std::uint8_t kTotalsLines = 5;
constexpr int kCountWidth = 8;

void PrintTotal(std::string_view label, std::uint32_t count) {
  PrinterStream.Write(label);
  // Eight columns hold 99,999,999; a larger count widens the line.
  PrinterStream.WriteNumber(static_cast<std::int32_t>(count), kCountWidth);
  PrinterStream.WriteLine();
}

}  // namespace

void PrintTotalsBlock(std::uint32_t files, std::uint32_t hidden, std::uint32_t directories) {
  if (Listing.PrinterLine > kLastTotalsStartLine)
    PrintPageHeader();
  PrinterStream.WriteLine();
  PrinterStream.Write(options::Options.CondensedOnCodes.View());
  PrinterStream.Write(std::string(50, '='));
  PrinterStream.WriteLine();
  PrintTotal("Total Number of Files        =", files);
  PrintTotal("Total Number of Hidden Files =", hidden);
  PrintTotal("Total Number of Directories  =", directories);
  PrinterStream.Write(options::Options.CondensedOffCodes.View());
  Listing.PrinterLine += kTotalsLines;
}

}  // namespace listing
