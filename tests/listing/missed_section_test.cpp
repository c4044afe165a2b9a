// Tests for the section of directories a run did not catalogue: its bytes
// and where its lines go on the pages.
#include "listing/missed_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/listing/printed_text.h"

namespace {

using listing::Listing;
using listing::MissedLine;
using listing::PrintMissedSection;
using options::Options;
using namespace printed_text;

class MissedSectionTest : public PrintedTest {};

TEST_F(MissedSectionTest, NothingMissedPrintsNothing) {
  Listing.PrinterLine = 40;
  PrintMissedSection({});
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(Listing.PrinterLine, 40);
}

TEST_F(MissedSectionTest, ReasonsInAColumnThenThePaths) {
  UseProfile(kIbmGraphics);
  Listing.PrinterLine = 40;
  PrintMissedSection({{"too deep", "\\A\\VERYDEEP"},
                      {"removed during the walk", "\\GONE"},
                      {"a reason of more than its column", "\\X"}});
  EXPECT_EQ(Printed(), CondensedBlock({
                           kRule,
                           "Directories Not Catalogued   =       3",
                           "too deep                 \\A\\VERYDEEP",
                           "removed during the walk  \\GONE",
                           "a reason of more than its column \\X",
                       }));
  EXPECT_EQ(Listing.PrinterLine, 46);
}

// Damaged files come after the directories, or alone; their reasons stand
// in one column as wide as the longest needs, so their paths line up.
TEST_F(MissedSectionTest, DamagedFilesAfterTheDirectoriesTheirPathsInOneColumn) {
  UseProfile(kIbmGraphics);
  Listing.PrinterLine = 40;
  PrintMissedSection({{"too deep", "\\A\\VERYDEEP"}},
                     {{"bad sector 40 in cluster 9", "A:\\DATA.BIN"},
                      {"cross-linked at cluster 7", "A:\\SUB\\LOST.TXT"}});
  EXPECT_EQ(Printed(),
            "\r\n\x0F\x1B"
            "0" +
                Lines({
                    kRule,
                    "Directories Not Catalogued   =       1",
                    "too deep                 \\A\\VERYDEEP",
                    "Damaged Files                =       2",
                    "bad sector 40 in cluster 9 A:\\DATA.BIN",
                    "cross-linked at cluster 7  A:\\SUB\\LOST.TXT",
                }) +
                "\x12\x1B"
                "2");
  EXPECT_EQ(Listing.PrinterLine, 47);

  ClearPrinted();
  Listing.PrinterLine = 40;
  PrintMissedSection({}, {{"cross-linked at cluster 7", "A:\\LOST.TXT"}});
  EXPECT_EQ(Printed(),
            "\r\n\x0F\x1B"
            "0" +
                Lines({kRule, "Damaged Files                =       1",
                       "cross-linked at cluster 7 A:\\LOST.TXT"}) +
                "\x12\x1B"
                "2");
}

// The block needs its three lines and one directory on the page; further
// lines break pages as body rows do, under a header that repeats the path.
TEST_F(MissedSectionTest, PagesAsTheBodyDoes) {
  Options.CurrentPath = "\\LAST";
  Listing.PageNumber = 2;
  Listing.PrinterLine = 75;
  PrintMissedSection({{"fits", "\\D0"}});
  EXPECT_EQ(Listing.PrinterLine, 79);
  ClearPrinted();
  Listing.PrinterLine = 76;
  PrintMissedSection({{"too deep", "\\D1"}});
  EXPECT_EQ(Printed(), PlainHeader("  2", "\\LAST", true) +
                           Lines({"", kRule, "Directories Not Catalogued   =       1",
                                  "too deep                 \\D1"}));
  EXPECT_EQ(Listing.PrinterLine, 12);

  ClearPrinted();
  Listing.PrinterLine = 74;
  PrintMissedSection({{"a", "\\1"}, {"b", "\\2"}, {"c", "\\3"}, {"d", "\\4"}, {"e", "\\5"}});
  EXPECT_EQ(Printed(), Lines({"", kRule, "Directories Not Catalogued   =       5",
                              "a                        \\1", "b                        \\2"}) +
                           PlainHeader("  3", "\\LAST", true) +
                           Lines({"c                        \\3", "d                        \\4",
                                  "e                        \\5"}));
  EXPECT_EQ(Listing.PrinterLine, 11);

  // The files' count line needs a line under it on the page.
  ClearPrinted();
  Listing.PrinterLine = 75;
  PrintMissedSection({{"a", "\\1"}}, {{"b", "B:\\2"}});
  EXPECT_EQ(
      Printed(),
      Lines({"", kRule, "Directories Not Catalogued   =       1", "a                        \\1"}) +
          PlainHeader("  4", "\\LAST", true) +
          Lines({"Damaged Files                =       1", "b                        B:\\2"}));

  // Nothing on the paper yet: the section starts the first page.
  ClearPrinted();
  Listing.PrinterLine = 0;
  Listing.PageNumber = 1;
  PrintMissedSection({{"no permission", "\\LOCKED"}});
  EXPECT_EQ(Printed(), PlainHeader("  1", "\\LAST", false) +
                           Lines({"", kRule, "Directories Not Catalogued   =       1",
                                  "no permission            \\LOCKED"}));
}

}  // namespace
