// Tests for the printer device's interpreter: byte streams of the four
// printer profiles against the pages they make (pitch, spacing, wrap and
// clip, form feeds, the end of the job, unknown codes, code page 437).
#include "platform/printer/printer_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/printer/text_writer.h"

namespace platform {
namespace {

constexpr std::int32_t kInch = kUnitsPerInch;
constexpr std::int32_t k10Cpi = kInch / 10;
constexpr std::int32_t k12Cpi = kInch / 12;
constexpr std::int32_t k17Cpi = kInch * 7 / 120;
constexpr std::int32_t k16Cpi = kInch * 6 / 100;
constexpr std::int32_t kSixth = kInch / 6;
constexpr std::int32_t kEighth = kInch / 8;

// The CondensedOnCodes and CondensedOffCodes of each printer profile.
const std::string kHpOn = "\x1B&k2S\x1B&l8D";
const std::string kHpOff = "\x1B&k0S\x1B&l6D";
const std::string kEpsonOn =
    "\x0F\x1B"
    "0";
const std::string kEpsonOff =
    "\x1B"
    "2";
const std::string kIbmOn = kEpsonOn;
const std::string kIbmOff =
    "\x12\x1B"
    "2";

PageModel Job(const std::string& bytes, Paper paper = Paper::Letter) {
  return InterpretPrinterJob(bytes, paper);
}

// The first character of the given line of the first page.
PrintedChar CharAt(const PageModel& model, std::size_t line, std::size_t index = 0) {
  return model.pages.at(0).lines.at(line).chars.at(index);
}

TEST(PrinterInterpreter, EachProfileSwitchesPitchAndSpacing) {
  struct Case {
    const char* profile;
    std::string on, off;
    std::int32_t condensed_cell, normal_cell;
    PrinterLanguage language;
  };
  const Case cases[] = {
      {"HP LaserJet", kHpOn, kHpOff, k16Cpi, k10Cpi, PrinterLanguage::LaserJet},
      {"Epson FX", kEpsonOn, kEpsonOff, k17Cpi, k17Cpi, PrinterLanguage::DotMatrix},
      {"IBM Graphics", kIbmOn, kIbmOff, k17Cpi, k10Cpi, PrinterLanguage::DotMatrix},
      {"No Printer", "", "", k10Cpi, k10Cpi, PrinterLanguage::PlainText},
  };
  for (const Case& c : cases) {
    // As a page header: the title at normal pitch, the rest condensed.
    PrinterInterpreter printer(Paper::Letter);
    printer.Feed(c.off + "TI\r\n" + c.on + "AB\r\nC\r\n" + c.off + "D");
    printer.EndJob();
    const PageModel model{printer.Sheet(), printer.TakeFinishedPages()};
    EXPECT_EQ(printer.Language(), c.language) << c.profile;
    ASSERT_EQ(model.pages.size(), 1u) << c.profile;
    const bool condensing = !c.on.empty();
    EXPECT_EQ(CharAt(model, 0).width, k10Cpi) << c.profile << ": every printer starts at 10 cpi";
    EXPECT_EQ(CharAt(model, 1, 1).x, c.condensed_cell) << c.profile << ": B on the next cell";
    EXPECT_EQ(CharAt(model, 3).width, c.normal_cell) << c.profile << ": Epson stays condensed";
    const auto& lines = model.pages[0].lines;
    EXPECT_EQ(lines[1].top - lines[0].top, kSixth) << c.profile << ": the title's line feed";
    EXPECT_EQ(lines[2].top - lines[1].top, condensing ? kEighth : kSixth) << c.profile;
    EXPECT_EQ(lines[3].top - lines[2].top, condensing ? kEighth : kSixth) << c.profile;
  }
}

TEST(PrinterInterpreter, OtherPitchesAndSpacings) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int32_t cell, spacing;
  };
  const Case cases[] = {
      {"dot-matrix default", "A\nB", k10Cpi, kSixth},
      {"ESC M elite", "\x1BMA\nB", k12Cpi, kSixth},
      {"ESC 3 n: n/216 inch", std::string("\x1B\x33\x24", 3) + "A\nB", k10Cpi, kInch * 36 / 216},
      {"ESC A n: n/72 inch", std::string("\x1B\x41\x0C", 3) + "A\nB", k10Cpi, kInch * 12 / 72},
      {"LaserJet (s12H and &l4D", "\x1B(s12H\x1B&l4DA\nB", k12Cpi, kInch / 4},
      {"LaserJet combined &l8d6.0D", "\x1B&l8d6DA\nB", k10Cpi, kSixth},
  };
  for (const Case& c : cases) {
    const PageModel model = Job(c.bytes);
    ASSERT_EQ(model.pages.size(), 1u) << c.what;
    EXPECT_EQ(CharAt(model, 0).width, c.cell) << c.what;
    const auto& lines = model.pages[0].lines;
    ASSERT_EQ(lines.size(), 2u) << c.what;
    EXPECT_EQ(lines[1].top - lines[0].top, c.spacing) << c.what;
    EXPECT_EQ(lines[1].chars.at(0).x, c.cell) << c.what << ": a line feed keeps the column";
  }
}

TEST(PrinterInterpreter, LineFeedKeepsTheColumnAndCarriageReturnPrintsOver) {
  const PageModel model = Job("AB\nC\rD");
  const auto& lines = model.pages.at(0).lines;
  EXPECT_EQ(lines[1].chars.at(0).x, 2 * k10Cpi);
  EXPECT_EQ(lines[1].chars.at(1).x, 0);
  EXPECT_EQ(PagesAsText(model), "AB\nD C\n");
}

TEST(PrinterInterpreter, DotMatrixWrapsAtTheCarriageLaserJetClips) {
  const std::string row80(80, 'x');
  const std::string row137(137, 'y');
  const std::string row132(132, 'p');
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"80 columns at 10 cpi fit", kIbmOff + row80, row80 + "\n"},
      {"the 81st starts the next line", kIbmOff + row80 + "Z", row80 + "\nZ\n"},
      {"137 condensed fit, the 138th wraps", kIbmOn + row137 + "Z", row137 + "\nZ\n"},
      {"LaserJet clips the 81st", "\x1B&k0S" + row80 + "ZZ\r\nW", row80 + "\nW\n"},
      {"LaserJet compressed: 133 columns", "\x1B&k2S" + std::string(133, 'c') + "Z",
       std::string(133, 'c') + "\n"},
      {"LaserJet with end-of-line wrap on", "\x1B&s0C" + row80 + "Z", row80 + "\nZ\n"},
      {"a plain text printer's wide carriage: 132 columns", row132 + "Z", row132 + "\nZ\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PagesAsText(Job(c.bytes)), c.text) << c.what;
}

TEST(PrinterInterpreter, FormFeedsAndTheEndOfTheJobMakePages) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t pages;
  };
  const Case cases[] = {
      {"an empty job", "", 0},
      {"only codes", kIbmOn + kIbmOff, 0},
      {"text without a form feed", "A", 1},
      {"a form feed after text", "A\f", 1},
      {"the line after the form feed, and nothing on it", "A\f\r\n", 1},
      {"two pages", "A\f\r\nB\f", 2},
      {"form feeds at the top of the sheet", "\f\fA\f\f", 1},
      {"a fed page ejected is a blank sheet", "A\f\r\n\r\n\fB", 3},
      {"a LaserJet reset prints the page",
       "\x1B&k2SA\x1B"
       "EB",
       2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Job(c.bytes).pages.size(), c.pages) << c.what;

  // After a form feed the carriage is at the left of the top line.
  const PageModel model = Job("AB\fC\r\nD");
  ASSERT_EQ(model.pages.size(), 2u);
  EXPECT_EQ(model.pages[1].lines[0].chars[0].x, 0);
  EXPECT_EQ(model.pages[1].lines[0].top, model.pages[0].lines[0].top);
}

TEST(PrinterInterpreter, ALineThatWouldPassTheBottomStartsANewSheet) {
  std::string bytes;
  for (int i = 0; i < 90; ++i)
    bytes += "X\r\n";
  const auto lines = [](int count) {
    std::string t;
    for (int i = 0; i < count; ++i)
      t += "X\n";
    return t;
  };
  // Fanfold letter at 6 lines per inch from a quarter inch down: 64 lines.
  const PageModel dot = Job(kIbmOff + bytes);
  ASSERT_EQ(dot.pages.size(), 2u);
  EXPECT_EQ(PageAsText(dot.pages[0]), lines(64));
  EXPECT_EQ(dot.pages[1].lines[0].top, kInch / 4);
  // A4 is longer: 68 lines.
  EXPECT_EQ(Job(kIbmOff + bytes, Paper::A4).pages[0].lines.size(), 68u);
  // A LaserJet prints from its half-inch top margin through its default text
  // length, the page less an inch: 60 lines on letter, 64 on A4.
  const PageModel laser = Job("\x1B&l6D" + bytes);
  EXPECT_EQ(laser.pages.at(0).lines[0].top, kInch / 2);
  EXPECT_EQ(laser.pages[0].lines.size(), 60u);
  EXPECT_EQ(Job("\x1B&l6D" + bytes, Paper::A4).pages.at(0).lines.size(), 64u);
  // A full LaserJet catalogue page (a title, then 79 lines at 8 lines per
  // inch) ends 10.54 inches down, past the text length on letter: its last
  // row goes on a sheet of its own.
  const PageModel catalogue = Job(kHpOff + "T\r\n" + kHpOn + bytes.substr(0, 79 * 3));
  ASSERT_EQ(catalogue.pages.size(), 2u);
  EXPECT_EQ(PageAsText(catalogue.pages[1]), lines(1));
  // A plain text printer's 14-inch forms hold the 80 lines of a catalogue page and 2 more.
  const PageModel plain = Job(bytes);
  ASSERT_EQ(plain.pages.size(), 2u);
  EXPECT_EQ(PageAsText(plain.pages[0]), lines(82));
}

TEST(PrinterInterpreter, UnknownCodesAreIgnoredAndTheTextAroundThemKept) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"stray controls", std::string("A\x07\x01\x0E\x14\x7F", 6) + "B", "AB\n"},
      {"a dot-matrix code without parameters",
       "A\x1B"
       "4B",
       "AB\n"},
      {"a dot-matrix code with one parameter", std::string("A\x1Bx\x01", 4) + "B", "AB\n"},
      {"dot-matrix bit image data", std::string("A\x1BK\x03\x00", 5) + "xyzB", "AB\n"},
      {"dot-matrix tabs list", std::string("A\x1B\x44\x08\x10\x00", 6) + "B", "AB\n"},
      {"a PCL font code", "\x1B(s3BA\x1B&d0DB", "AB\n"},
      {"PCL binary data", "\x1B*b3WxyzA", "A\n"},
      {"PCL two-character code", "\x1B&k0SA\x1B=B", "AB\n"},
      {"ESC before a control, LaserJet", "\x1B&k0SA\x1B\rB", "B\n"},
      {"ESC before a control, dot-matrix", "A\x1B\rB", "B\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PagesAsText(Job(c.bytes)), c.text) << c.what;
}

TEST(PrinterInterpreter, BytesAreCodePage437Glyphs) {
  const PageModel model = Job("\x82\xC9\xCD\xBB\xDB\xE1\xF8");
  std::vector<std::uint8_t> codes;
  for (const PrintedChar& ch : model.pages.at(0).lines.at(0).chars)
    codes.push_back(ch.code);
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{0x82, 0xC9, 0xCD, 0xBB, 0xDB, 0xE1, 0xF8}));
  EXPECT_EQ(PagesAsText(model), "é╔═╗█ß°\n");
}

TEST(PrinterInterpreter, TheLanguageIsToldByTheFirstEscapeSequenceWhereverItComes) {
  struct Case {
    std::string bytes;
    bool end_job;
    PrinterLanguage language;
  };
  const Case cases[] = {
      {"", true, PrinterLanguage::Undecided},
      {"\r\ntext", false, PrinterLanguage::Undecided},
      {kHpOff, false, PrinterLanguage::LaserJet},
      {"\x1B"
       "E",
       false, PrinterLanguage::LaserJet},
      {kIbmOff, false, PrinterLanguage::DotMatrix},
      {kEpsonOn, false, PrinterLanguage::DotMatrix},
      {"\r\n" + kHpOn, false, PrinterLanguage::LaserJet},
      {"text\r\n" + kHpOn, false, PrinterLanguage::LaserJet},
      {"text\f" + kHpOn, false, PrinterLanguage::PlainText},
      {"text", true, PrinterLanguage::PlainText},
      {std::string(64 * 1024, 'x') + kHpOn, false, PrinterLanguage::PlainText},
  };
  for (const Case& c : cases) {
    PrinterInterpreter printer(Paper::Letter);
    printer.Feed(c.bytes);
    if (c.end_job)
      printer.EndJob();
    EXPECT_EQ(printer.Language(), c.language) << c.bytes.substr(0, 20);
  }

  // A LaserJet job that starts with a line end (an empty start directory,
  // totals on): its codes are codes, and its lines are on the LaserJet's sheet.
  const PageModel laser = Job("\r\n" + kHpOn + "Total Files\r\n" + kHpOff + "\f");
  ASSERT_EQ(laser.pages.size(), 1u);
  EXPECT_EQ(PageAsText(laser.pages[0]), "\nTotal Files\n");
  EXPECT_EQ(laser.pages[0].lines[0].top, kInch / 2);
  EXPECT_EQ(laser.pages[0].lines[1].chars.at(0).width, k16Cpi);
}

// Bytes that are not a printer job of ours (a PCL number too large for any
// integer, a clipped line of 50,000 characters, thousands of tabs, huge
// spacings) still make pages whose every character lies on its sheet.
TEST(PrinterInterpreter, AnyBytesLeaveEveryCharacterOnTheSheet) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::string huge_number(400, '9');
  const Case cases[] = {
      {"a PCL number too large", "\x1B&l" + huge_number + "C\x1B(s" + huge_number + "HAB\r\nC"},
      {"a clipped LaserJet line of 50,000 wide characters",
       "\x1B(s0.5H" + std::string(50'000, 'w') + "\bx"},
      {"thousands of tabs on a LaserJet", "\x1B(s0.5H" + std::string(20'000, '\t') + "t\rT"},
      {"thousands of tabs on a dot-matrix printer", kIbmOff + std::string(20'000, '\t') + "d"},
      {"the largest spacings, then a smaller one",
       "\x1B&l32767C\r\nA\n\x1B&l1C" + std::string(500, '\n') + "\x1B&l999CB"},
      {"dot-matrix feeds to the bottom at no spacing", std::string("\x1B\x33\x00", 3) +
                                                           [] {
                                                             std::string feeds;
                                                             for (int i = 0; i < 200; ++i)
                                                               feeds +=
                                                                   std::string("\x1BJ\xFFx", 4);
                                                             return feeds;
                                                           }()},
  };
  for (const Case& c : cases) {
    PageModel model;
    ASSERT_NO_THROW(model = Job(c.bytes)) << c.what;
    EXPECT_FALSE(model.pages.empty()) << c.what;
    for (const PrintedPage& page : model.pages) {
      for (const PrintedLine& line : page.lines) {
        for (const PrintedChar& ch : line.chars) {
          EXPECT_GE(ch.x, 0) << c.what;
          EXPECT_LE(model.sheet.left_margin + ch.x + ch.width, model.sheet.width) << c.what;
          EXPECT_GE(line.top, 0) << c.what;
          EXPECT_LE(line.top + ch.height, model.sheet.height) << c.what;
        }
      }
    }
    EXPECT_NO_THROW(PagesAsText(model)) << c.what;
  }
}

TEST(PrinterInterpreter, ByteByByteGivesTheSamePages) {
  const std::string job =
      kHpOff + " VORN 5.0\r\n" + kHpOn + "\x1B*b2Wab" + "FILE.TXT\r\n\f\r\n" + kHpOff + "page 2";
  PrinterInterpreter printer(Paper::A4);
  for (const char ch : job)
    printer.Feed(std::string(1, ch));
  printer.EndJob();
  const PageModel split{printer.Sheet(), printer.TakeFinishedPages()};
  EXPECT_EQ(PagesAsText(split), PagesAsText(Job(job, Paper::A4)));
  EXPECT_EQ(PagesAsText(split), " VORN 5.0\nFILE.TXT\n\f\npage 2\n");
}

TEST(PrinterInterpreter, Sheets) {
  EXPECT_EQ(SheetFor(Paper::Letter).width, kInch * 17 / 2);
  EXPECT_EQ(SheetFor(Paper::Letter).height, kInch * 11);
  EXPECT_NEAR(SheetFor(Paper::A4).width / 21600.0 * 72, 595.3, 0.1);
  EXPECT_NEAR(SheetFor(Paper::A4).height / 21600.0 * 72, 841.9, 0.1);
}

}  // namespace
}  // namespace platform
