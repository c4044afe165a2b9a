// Tests for the totals block: its bytes and where it goes on the page.
#include "listing/totals_block.h"

#include <gtest/gtest.h>

#include "tests/listing/printed_text.h"

namespace {

using listing::Listing;
using listing::PrintTotalsBlock;
using options::Options;
using namespace printed_text;

// Checks the totals PrintTotalsBlock prints at the end of a catalogue and the page position it
// leaves in Listing.PrinterLine. The block takes five lines, a blank one, the rule and three
// counts, and is kept together on one page. The tests set the position first, because it decides
// whether a page header goes before the block.
class TotalsBlockTest : public PrintedTest {};

TEST_F(TotalsBlockTest, FitsOnThePageAtLine70) {
  UseProfile(kIbmGraphics);
  // The last position at which the block stays on the page: 70 and five lines give 75.
  Listing.PrinterLine = 70;
  PrintTotalsBlock(987, 5, 17);
  EXPECT_EQ(Printed(), CondensedBlock({
                           kRule,
                           "Total Number of Files        =     987",
                           "Total Number of Hidden Files =       5",
                           "Total Number of Directories  =      17",
                       }));
  EXPECT_EQ(Listing.PrinterLine, 75);
}

TEST_F(TotalsBlockTest, StartsANewPageAfterLine70) {
  Options.CurrentPath = "\\LAST";
  // One line further and the block moves to a new page, where 8 header lines and its own five end
  // at 13.
  Listing.PrinterLine = 71;
  Listing.PageNumber = 3;
  PrintTotalsBlock(65535, 0, 1);
  EXPECT_EQ(Printed(), PlainHeader("  3", "\\LAST", true) +
                           Lines({"", kRule, "Total Number of Files        =   65535",
                                  "Total Number of Hidden Files =       0",
                                  "Total Number of Directories  =       1"}));
  EXPECT_EQ(Listing.PrinterLine, 13);
}

TEST_F(TotalsBlockTest, WithNothingElsePrintedGoesAtTheTopWithoutAHeader) {
  // The position is still 0 here, so neither a header nor a form feed comes out and the page
  // number stays 1.
  PrintTotalsBlock(0, 0, 1);
  EXPECT_EQ(Printed(), Lines({"", kRule, "Total Number of Files        =       0",
                              "Total Number of Hidden Files =       0",
                              "Total Number of Directories  =       1"}));
  EXPECT_EQ(Listing.PrinterLine, 5);
  EXPECT_EQ(Listing.PageNumber, 1);
}

// The counts are 32-bit: beyond 65,535 they still fill the 8-column field,
// and one that needs more columns widens its line rather than lose digits.
TEST_F(TotalsBlockTest, CountsPast16BitsFillTheSameField) {
  // Cut to 16 bits, 80200 would print as 14664 and 65536 as 0. The eight digits of 99999999 fill
  // the field and leave no blank after the equals sign.
  PrintTotalsBlock(80200, 65536, 99999999);
  EXPECT_EQ(Printed(), Lines({"", kRule, "Total Number of Files        =   80200",
                              "Total Number of Hidden Files =   65536",
                              "Total Number of Directories  =99999999"}));
  ClearPrinted();
  PrintTotalsBlock(123456789, 0, 1);
  EXPECT_NE(Printed().find("Total Number of Files        =123456789\r\n"), std::string::npos);
}

}  // namespace
