// Tests for the printed two-column body: print order, path line and page breaks.
#include "listing/printed_body.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/listing/printed_text.h"

namespace {

using listing::Listing;
using listing::PrintListing;
using options::Options;
using namespace printed_text;

// Checks how PrintListing lays the entries of Listing.FileLines out in two columns and where it
// breaks pages. Fill loads the entries and their count, PrintMidPage prints them from a line in
// the middle of a page, and the captured bytes are compared with rows built from the same strings.
// A directory opens either with a blank line and its path in lower case, or with a page header
// that already shows the path in its stored case. Listing.PrinterLine carries the position from
// one print to the next, so the tests set it to choose between the two.
class PrintedBodyTest : public PrintedTest {
 protected:
  // Entries are stored from index 1, so lines[0] goes to FileLines[1] and slot 0 is left alone.
  void Fill(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      Listing.FileLines[i + 1] = lines[i];
    Listing.FileCount = static_cast<std::uint16_t>(lines.size());
  }
  // Prints FileLines in mid-page, where the body opens with an empty line and the path.
  void PrintMidPage(std::string_view path) {
    Listing.PrinterLine = 20;
    Options.CurrentPath = path;
    PrintListing(Listing.FileCount, Options.CurrentPath.View());
  }
};

// Stands between the columns and is also printed after a left entry that has no partner, so a last
// odd row ends in four blanks.
const std::string kGap = "    ";

// The print order is settled first and then cut into columns, the left one taking the extra entry.
// Directories a and b before files C, D, E give the order C, D, E, a, b: three rows, with a and b
// on the right. When there are only directories the last one still leads, so a, b, c print in the
// order c, a, b.
TEST_F(PrintedBodyTest, RowsReadDownTheLeftColumnThenTheRight) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"one entry", {FileLine("A")}, {FileLine("A") + kGap}},
      {"even count, files only",
       {FileLine("A"), FileLine("B"), FileLine("C"), FileLine("D")},
       {FileLine("A") + kGap + FileLine("C"), FileLine("B") + kGap + FileLine("D")}},
      {"two leading directories go behind the files",
       {DirLine("a"), DirLine("b"), FileLine("C"), FileLine("D"), FileLine("E")},
       {FileLine("C") + kGap + DirLine("a"), FileLine("D") + kGap + DirLine("b"),
        FileLine("E") + kGap}},
      {"only directories: the last one leads",
       {DirLine("a"), DirLine("b"), DirLine("c")},
       {DirLine("c") + kGap + DirLine("b"), DirLine("a") + kGap}},
      {"a directory after the first file keeps its place",
       {DirLine("a"), FileLine("X", ".C"), DirLine("b"), FileLine("Y", ".C")},
       {FileLine("X", ".C") + kGap + FileLine("Y", ".C"), DirLine("b") + kGap + DirLine("a")}},
  };
  for (const Case& c : cases) {
    ClearPrinted();
    Fill(c.lines);
    PrintMidPage("\\");
    std::string expected = Lines({"", "\\"});
    for (const std::string& row : c.rows)
      expected += row + "\r\n";
    EXPECT_EQ(Printed(), expected) << c.what;
    EXPECT_EQ(Listing.PrinterLine, 22 + c.rows.size()) << c.what;
  }
}

TEST_F(PrintedBodyTest, MidPageBodyIsCondensedWithALowerCasedPathLine) {
  UseProfile(kIbmGraphics);
  Fill({DirLine("a"), DirLine("b"), FileLine("C"), FileLine("D"), FileLine("E")});
  PrintMidPage("C:\\Games\\DOOM");
  EXPECT_EQ(Printed(),
            "\x0F\x1B"
            "0" +
                Lines({
                    "",
                    "c:\\games\\doom",
                    FileLine("C") + kGap + DirLine("a"),
                    FileLine("D") + kGap + DirLine("b"),
                    FileLine("E") + kGap,
                }) +
                "\x12\x1B"
                "2");
  // Lower case is applied to the printed line alone; the stored path keeps its case for later
  // headers.
  EXPECT_EQ(Options.CurrentPath, "C:\\Games\\DOOM");
}

TEST_F(PrintedBodyTest, FirstDirectoryOfTheProgramStartsWithTheHeader) {
  Fill({FileLine("A")});
  Options.CurrentPath = "C:\\Util";
  PrintListing(1, Options.CurrentPath.View());
  EXPECT_EQ(Printed(), PlainHeader("  1", "C:\\Util", false) + Lines({FileLine("A") + kGap}));
  EXPECT_EQ(Listing.PrinterLine, 9);
  EXPECT_EQ(Listing.PageNumber, 2);
}

// At 75 the blank line, the path and one row end at 78. From 76 on a header takes their place, and
// 8 header lines plus one row give 9. The value 255 is the largest the 8-bit loop variable can
// hold.
TEST_F(PrintedBodyTest, PathLineFitsUpTo75AndANewPageStandsInForItFrom76) {
  Fill({FileLine("A")});
  Options.CurrentPath = "C:\\Util";
  Listing.PrinterLine = 75;
  PrintListing(1, Options.CurrentPath.View());
  EXPECT_EQ(Printed(), Lines({"", "c:\\util", FileLine("A") + kGap}));
  EXPECT_EQ(Listing.PrinterLine, 78);

  for (std::uint8_t line : {76, 78, 79, 255}) {
    ClearPrinted();
    Listing.PrinterLine = line;
    Listing.PageNumber = 4;
    PrintListing(1, Options.CurrentPath.View());
    EXPECT_EQ(Printed(), PlainHeader("  4", "C:\\Util", true) + Lines({FileLine("A") + kGap}))
        << int(line);
    EXPECT_EQ(Listing.PrinterLine, 9);
  }
}

TEST_F(PrintedBodyTest, TwoHundredFilesBreakAfterRow71) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 200; ++i)
    lines.push_back(FileLine(std::string("F").append(std::to_string(i))));
  Fill(lines);
  Options.CurrentPath = "C:\\Big";
  PrintListing(200, Options.CurrentPath.View());

  std::string expected = PlainHeader("  1", "C:\\Big", false);
  for (int row = 1; row <= 100; ++row) {
    if (row == 72)
      expected += PlainHeader("  2", "C:\\Big", true);
    // Rows count from 1 and the vector from 0: row 72 takes lines[71] and lines[171], which are
    // F72 and F172.
    expected += lines[row - 1] + kGap + lines[row + 100 - 1] + "\r\n";
  }
  EXPECT_EQ(Printed(), expected);
  EXPECT_NE(Printed().find(Lines({"C:\\Big", FileLine("F72") + kGap + FileLine("F172")})),
            std::string::npos);
  EXPECT_EQ(Listing.PrinterLine, 8 + 29);
  EXPECT_EQ(Listing.PageNumber, 3);
}

}  // namespace

namespace {

// A directory not read whole: one line after its path line says why, counted
// and paged as a row; with nothing read its path line and that line still print.
TEST_F(PrintedBodyTest, ANoteFollowsThePathLine) {
  Options.CurrentPath = "\\LOCKED";
  Listing.PrinterLine = 20;
  // With a count of 0 no row follows: the blank line, the path and the note take the position from
  // 20 to 23.
  PrintListing(0, Options.CurrentPath.View(), "Not read: no permission");
  EXPECT_EQ(Printed(), Lines({"", "\\locked", "Not read: no permission"}));
  EXPECT_EQ(Listing.PrinterLine, 23);

  ClearPrinted();
  Fill({FileLine("A"), FileLine("B")});
  Listing.PrinterLine = 78;
  Listing.PageNumber = 4;
  Options.CurrentPath = "\\BROKEN";
  PrintListing(2, Options.CurrentPath.View(), "Damaged");
  EXPECT_EQ(Printed(), PlainHeader("  4", "\\BROKEN", true) +
                           Lines({"Damaged", FileLine("A") + kGap + FileLine("B")}));
  EXPECT_EQ(Listing.PrinterLine, 10);
}

}  // namespace
