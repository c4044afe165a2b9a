// Tests for the paper steps of the run loop: floppy heading, +3 past a full
// page, and the last page's eject.
#include "listing/floppy_heading.h"

#include <gtest/gtest.h>

#include "listing/printed_body.h"
#include "tests/listing/printed_text.h"

namespace {

using listing::EjectPageInProgress;
using listing::Listing;
using listing::StartRunOnPaper;
using options::Options;
using namespace printed_text;

class FloppyHeadingTest : public PrintedTest {
 protected:
  void SetUp() override {
    PrintedTest::SetUp();
    Options.Floppy = true;
    Options.FloppyName = "DISK 1";
  }
};

TEST_F(FloppyHeadingTest, AnnouncesTheFloppyOnAPageInProgress) {
  UseProfile(kIbmGraphics);
  Options.Floppy = true;
  Options.FloppyName = "DISK 1";
  Listing.PrinterLine = 40;
  StartRunOnPaper();
  EXPECT_EQ(Printed(),
            "\x0F\x1B"
            "0\r\n" +
                std::string(82, '-') + "> DISK 1\r\n");
  EXPECT_EQ(Listing.PrinterLine, 43);
}

TEST_F(FloppyHeadingTest, EmptyNameStillGetsTheHyphenLine) {
  Options.FloppyName = "";
  Listing.PrinterLine = 72;
  StartRunOnPaper();
  EXPECT_EQ(Printed(), Lines({"", std::string(88, '-') + "> "}));
  EXPECT_EQ(Listing.PrinterLine, 75);
}

TEST_F(FloppyHeadingTest, PrintsNothingOffAPageOrWithoutBothOptions) {
  struct Case {
    std::uint8_t line_before;
    bool floppy;
    bool print;
    std::uint8_t line_after;
  };
  const Case cases[] = {
      {0, true, true, 0},     {40, true, false, 40},  {40, false, true, 40},
      {73, true, true, 76},   {73, false, false, 76}, {200, true, true, 203},
      {252, true, true, 255}, {253, true, true, 255}, {255, false, true, 255},
  };
  for (const Case& c : cases) {
    Options.Floppy = c.floppy;
    Options.Print = c.print;
    Listing.PrinterLine = c.line_before;
    StartRunOnPaper();
    EXPECT_EQ(Listing.PrinterLine, c.line_after) << int(c.line_before);
  }
  EXPECT_EQ(Printed(), "");
}

TEST_F(FloppyHeadingTest, LongSeriesOfRunsPastAFullPageStillStartsANewPage) {
  Options.Print = true;
  Listing.PrinterLine = 73;
  for (int run = 0; run < 100; ++run)
    StartRunOnPaper();
  EXPECT_EQ(Listing.PrinterLine, 255);

  Listing.FileLines[1] = FileLine("A");
  Options.CurrentPath = "\\";
  listing::PrintListing(1, "\\");
  EXPECT_EQ(Printed().substr(0, 3), "\f\r\n");
  EXPECT_EQ(Listing.PrinterLine, 9);
}

// The eject follows the paper, not the Print option of the last run: a page
// in progress is ejected even after a run with Print off, and none is sent
// when nothing stands on the page.
TEST_F(FloppyHeadingTest, EjectsOnlyAPageInProgress) {
  struct Case {
    bool print;
    std::uint8_t printer_line;
    std::string printed;
  };
  const Case cases[] = {
      {true, 0, ""}, {false, 0, ""}, {true, 40, "\f"}, {false, 40, "\f"}, {true, 255, "\f"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Print " << c.print << ", line " << int(c.printer_line));
    PrintedTest::SetUp();
    Options.Print = c.print;
    Listing.PrinterLine = c.printer_line;
    EjectPageInProgress();
    EXPECT_EQ(Printed(), c.printed);
    EXPECT_EQ(Listing.PrinterLine, 0);
  }
}

}  // namespace
