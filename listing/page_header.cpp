/*
 * PrintPageHeader: the header block of a printed page, 8 counted lines.
 * The heading and rule lines are two 40-column halves that match the
 * listing line's columns, 4 blanks apart.
 */
#include "listing/page_header.h"

#include "listing/listing_state.h"
#include "options/options.h"
#include "platform/printer/printer.h"

namespace listing {

namespace {

using platform::PrinterStream;

// Counts the line ends from the title to the path, without the one after a form feed.
constexpr std::uint8_t kHeaderLines = 8;
constexpr std::size_t kFloppyLineHyphens = 88;

}  // namespace

// Hyphens and name together take 88 columns, so the name always ends in column 90. It must not
// exceed 88 characters, as the subtraction is unsigned.
void PrintFloppyNameLine() {
  const auto& name = options::Options.FloppyName;
  PrinterStream.Write(std::string(kFloppyLineHyphens - name.Length(), '-'));
  PrinterStream.Write("> ");
  PrinterStream.Write(name.View());
  PrinterStream.WriteLine();
}

// Leaves PrinterLine and PageNumber alone; the caller has to update both.
void PrintPageTitle() {
  const auto& opts = options::Options;
  // With no page in progress the form feed is left out, which would otherwise waste a sheet.
  if (Listing.PrinterLine != 0) {
    PrinterStream.Write(opts.FormFeedCodes.View());
    PrinterStream.WriteLine();
  }
  PrinterStream.Write(opts.CondensedOffCodes.View());
  PrinterStream.Write(" VORN 5.0 By QAX/JOV ");
  PrinterStream.Write(Listing.DateText.View());
  PrinterStream.Write("  ");
  PrinterStream.Write(Listing.TimeText.View());
  PrinterStream.Write(" Page");
  PrinterStream.WriteNumber(Listing.PageNumber, 3);
  PrinterStream.WriteLine();
  PrinterStream.Write(opts.CondensedOnCodes.View());
  PrinterStream.WriteLine();
}

void PrintPageHeader() {
  const auto& opts = options::Options;
  PrintPageTitle();
  // The blank line stands in for the floppy line, so the header has eight lines either way.
  if (opts.FloppyName.Empty()) {
    PrinterStream.WriteLine();
  } else {
    PrintFloppyNameLine();
  }
  PrinterStream.WriteLine();
  PrinterStream.Write("File Attribute Key:  s = system   h = hidden   r = read-only   a = archive");
  PrinterStream.WriteLine();
  PrinterStream.Write(
      "FileName.Ext    Size Time    Date   Attr    FileName.Ext    Size Time    Date   Attr");
  PrinterStream.WriteLine();
  PrinterStream.Write(
      "--------.---    ---- ----    ----   ----    --------.---    ---- ----    ----   ----");
  PrinterStream.WriteLine();
  PrinterStream.Write(opts.CurrentPath.View());
  PrinterStream.WriteLine();
  // Set only now, because PrintPageTitle needs the old page's value to decide on the form feed.
  Listing.PrinterLine = kHeaderLines;
  // From here on the page being filled is PageNumber - 1, which NoteLine relies on.
  ++Listing.PageNumber;
}

}  // namespace listing
