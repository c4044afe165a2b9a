/*
 * The run loop's paper steps: the floppy heading at the start of a run, a
 * disk's "Not catalogued" line and the eject of the page in progress.
 */
#include "listing/floppy_heading.h"

#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "options/options.h"
#include "platform/dos/dos_names.h"
#include "platform/printer/printer.h"

namespace listing {

namespace {

constexpr std::uint8_t kLastHeadingLine = 72;
constexpr std::uint8_t kHeadingLines = 3;
constexpr std::uint8_t kMaxPrinterLine = 255;

// PrinterLine stops at 255 rather than wrap, so a page that is already full
// stays full however many runs add to it.
void AdvancePrinterLine(std::uint8_t lines) {
  Listing.PrinterLine = Listing.PrinterLine > kMaxPrinterLine - lines
                            ? kMaxPrinterLine
                            : static_cast<std::uint8_t>(Listing.PrinterLine + lines);
}

}  // namespace

void StartRunOnPaper() {
  const auto& opts = options::Options;
  if (opts.Floppy && opts.Print && Listing.PrinterLine >= 1 &&
      Listing.PrinterLine <= kLastHeadingLine) {
    platform::PrinterStream.Write(opts.CondensedOnCodes.View());
    platform::PrinterStream.WriteLine();
    PrintFloppyNameLine();
    AdvancePrinterLine(kHeadingLines);
  } else if (Listing.PrinterLine > kLastHeadingLine) {
    AdvancePrinterLine(kHeadingLines);
  }
}

void PrintNotCatalogued(std::string_view reason) {
  if (Listing.PrinterLine == 0 || Listing.PrinterLine > kLastHeadingLine + kHeadingLines)
    PrintPageHeader();
  std::string line = "Not catalogued: " + platform::HostNameToCp437(reason);
  for (char& ch : line) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
      ch = '_';
  }
  platform::PrinterStream.Write(line);
  platform::PrinterStream.WriteLine();
  AdvancePrinterLine(1);
}

void EjectPageInProgress() {
  if (Listing.PrinterLine == 0)
    return;
  platform::PrinterStream.Write(options::Options.FormFeedCodes.View());
  platform::PrinterStream.Flush();
  Listing.PrinterLine = 0;
}

}  // namespace listing
