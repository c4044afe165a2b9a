// Tests for the printed page header: form feed, title, floppy line, page numbers.
#include "listing/page_header.h"

#include <gtest/gtest.h>

#include "tests/listing/printed_text.h"

namespace {

using listing::Listing;
using listing::PrintPageHeader;
using options::Options;
using namespace printed_text;

// Captures the bytes PrintPageHeader sends to an in-memory LPT1 and checks them together with the
// two counters it keeps in the shared Listing state. PrinterLine decides how the header starts: at
// 0 the paper is still blank and no form feed goes out, while a nonzero value brings one.
// PageNumber is printed first and then raised, so after a header it holds the number of the next
// page. Captured bytes accumulate, so a test that compares a second header from its first byte
// clears them in between.
class PageHeaderTest : public PrintedTest {};

TEST_F(PageHeaderTest, FirstHeaderHasNoFormFeedAndSecondHasOne) {
  UseProfile(kIbmGraphics);
  Options.CurrentPath = "C:\\Util";
  PrintPageHeader();
  EXPECT_EQ(Printed(),
            "\x12\x1B"
            "2" +
                Lines({" VORN 5.0 By QAX/JOV 03/07/91  09:05 Page  1",
                       "\x0F\x1B"
                       "0",
                       "", "",
                       "File Attribute Key:  s = system   h = hidden   r = read-only   a = archive",
                       "FileName.Ext    Size Time    Date   Attr    FileName.Ext    Size Time    "
                       "Date   Attr",
                       "--------.---    ---- ----    ----   ----    --------.---    ---- ----    "
                       "----   ----",
                       "C:\\Util"}));
  // The eight lines are the title, the line with the control string, the floppy line, a blank
  // line, the attribute key, two heading lines and the path.
  EXPECT_EQ(Listing.PrinterLine, 8);
  EXPECT_EQ(Listing.PageNumber, 2);

  ClearPrinted();
  Listing.PrinterLine = 50;
  PrintPageHeader();
  // Six bytes come before the second title: form feed, CR, LF and a three-byte control string.
  // PrinterLine still ends at 8, so the line end after the form feed is not counted.
  EXPECT_EQ(Printed().substr(0, 6),
            "\f\r\n\x12\x1B"
            "2");
  EXPECT_EQ(Printed().substr(6, 46), " VORN 5.0 By QAX/JOV 03/07/91  09:05 Page  2\r\n");
  EXPECT_EQ(Listing.PrinterLine, 8);
  EXPECT_EQ(Listing.PageNumber, 3);
}

TEST_F(PageHeaderTest, EmptyControlStringsSendNothingButLineEnds) {
  Options.CurrentPath = "\\";
  PrintPageHeader();
  EXPECT_EQ(Printed(), PlainHeader("  1", "\\", false));
  Listing.PrinterLine = 9;
  ClearPrinted();
  PrintPageHeader();
  EXPECT_EQ(Printed(), PlainHeader("  2", "\\", true));
}

TEST_F(PageHeaderTest, TitleLineIs44CharactersAndHeadingLines84) {
  PrintPageHeader();
  const std::string title = Printed().substr(0, Printed().find("\r\n"));
  EXPECT_EQ(title, " VORN 5.0 By QAX/JOV 03/07/91  09:05 Page  1");
  EXPECT_EQ(title.size(), 44u);
  const std::string heading =
      "FileName.Ext    Size Time    Date   Attr    FileName.Ext    Size Time    Date   Attr";
  EXPECT_EQ(heading.size(), 84u);
  EXPECT_NE(Printed().find("\r\n" + heading + "\r\n"), std::string::npos);
}

// The number is right-aligned in three columns: 9 gets two blanks before it, while 1000 makes the
// title one character longer.
TEST_F(PageHeaderTest, PageNumbersWiderThanThreeColumnsTakeWhatTheyNeed) {
  for (const auto& [page, text] : {std::pair<std::uint16_t, std::string>{9, "  9"},
                                   {999, "999"},
                                   {1000, "1000"},
                                   {65535, "65535"}}) {
    ClearPrinted();
    Listing.PrinterLine = 0;
    Listing.PageNumber = page;
    PrintPageHeader();
    EXPECT_EQ(Printed(), PlainHeader(text, "", false)) << page;
  }
  EXPECT_EQ(Listing.PageNumber, 0) << "the 16-bit page number wraps";
}

// The dashes give way as the name grows: 82 dashes, the two characters of "> " and the six of DISK
// 1 make 90. Without a name the line stays blank.
TEST_F(PageHeaderTest, FloppyLineEndsTheNameInColumn90) {
  struct Case {
    std::string name;
    std::string line;
  };
  const Case cases[] = {
      {"", ""},
      {"A", std::string(87, '-') + "> A"},
      {"DISK 1", std::string(82, '-') + "> DISK 1"},
      {"123456789012345678901", std::string(67, '-') + "> 123456789012345678901"},
  };
  for (const Case& c : cases) {
    ClearPrinted();
    Listing.PrinterLine = 0;
    Options.FloppyName = c.name;
    Options.Floppy = false;  // the header's floppy line depends on the name alone
    PrintPageHeader();
    // Two line ends are skipped to reach the third header line. The four extra bytes compared are
    // its own CR LF and that of the blank line below it.
    const std::size_t second = Printed().find("\r\n") + 2;
    const std::size_t third = Printed().find("\r\n", second) + 2;
    EXPECT_EQ(Printed().substr(third, c.line.size() + 4), c.line + "\r\n\r\n") << c.name;
    if (!c.name.empty()) {
      EXPECT_EQ(c.line.size(), 90u);
    }
  }
}

TEST_F(PageHeaderTest, PathLineKeepsTheStoredCase) {
  Options.CurrentPath = "C:\\Games\\DOOM";
  PrintPageHeader();
  EXPECT_EQ(Printed().substr(Printed().size() - 15), "C:\\Games\\DOOM\r\n");
}

}  // namespace
