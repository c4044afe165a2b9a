/*
 * The terminal display: colours and monochrome rules, glyphs, the cursor, the
 * displayed page from BIOS data, the last screen as text, terminal types.
 */
#include "platform/terminal/terminal_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/pc/memory.h"
#include "tests/support/test_machine.h"

namespace platform {
namespace {

TEST(TerminalDisplayColours, PcOrderBecomesAnsiOrder) {
  const std::uint8_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (std::uint8_t pc = 0; pc < 16; ++pc)
    EXPECT_EQ(AnsiColour(pc), expected[pc]) << int(pc);
}

struct StyleCase {
  std::uint8_t attr;
  ColourMode mode;
  CellStyle style;
};

CellStyle Colours(std::uint8_t fg, std::uint8_t bg, bool bold = false, bool blink = false) {
  CellStyle style;
  style.foreground = fg;
  style.background = bg;
  style.bold = bold;
  style.blink = blink;
  return style;
}

CellStyle Mono(bool bold, bool underline, bool reverse, bool blink = false) {
  CellStyle style;
  style.bold = bold;
  style.underline = underline;
  style.reverse = reverse;
  style.blink = blink;
  return style;
}

CellStyle Dim(bool reverse = false) {
  CellStyle style;
  style.dim = true;
  style.reverse = reverse;
  return style;
}

CellStyle Invisible() {
  CellStyle style;
  style.invisible = true;
  return style;
}

TEST(TerminalDisplayColours, AttributesByMode) {
  const StyleCase cases[] = {
      // 16 colours: the program's own attributes.
      {0x1F, ColourMode::Sixteen, Colours(15, 4)},               // white on blue
      {0x1E, ColourMode::Sixteen, Colours(11, 4)},               // yellow on blue
      {0x18, ColourMode::Sixteen, Colours(8, 4)},                // dark grey on blue
      {0x4F, ColourMode::Sixteen, Colours(15, 1)},               // white on red
      {0x71, ColourMode::Sixteen, Colours(4, 7)},                // blue on light grey
      {0x3E, ColourMode::Sixteen, Colours(11, 6)},               // yellow on cyan
      {0x06, ColourMode::Sixteen, Colours(3, 0)},                // brown
      {0x9E, ColourMode::Sixteen, Colours(11, 4, false, true)},  // bit 7 blinks
      // 8 colours: bright foregrounds as bold, background bit 3 is blink.
      {0x1F, ColourMode::Eight, Colours(7, 4, true)},
      {0x18, ColourMode::Eight, Colours(0, 4, true)},
      {0x17, ColourMode::Eight, Colours(7, 4)},
      {0xCE, ColourMode::Eight, Colours(3, 1, true, true)},
      // The MDA rules.
      {0x07, ColourMode::Monochrome, Mono(false, false, false)},
      {0x0F, ColourMode::Monochrome, Mono(true, false, false)},
      {0x01, ColourMode::Monochrome, Mono(false, true, false)},
      {0x09, ColourMode::Monochrome, Mono(true, true, false)},
      {0x70, ColourMode::Monochrome, Mono(false, false, true)},
      {0x78, ColourMode::Monochrome, Mono(true, false, true)},
      {0xF0, ColourMode::Monochrome, Mono(false, false, true, true)},
      {0x71, ColourMode::Monochrome, Mono(false, false, true)},  // reverse, not underline
      {0x87, ColourMode::Monochrome, Mono(false, false, false, true)},
      {0x1F, ColourMode::Monochrome, Mono(true, false, false)},  // a colour attribute on mono
      {0x00, ColourMode::Monochrome, Invisible()},
      {0x08, ColourMode::Monochrome, Invisible()},
      {0x80, ColourMode::Monochrome, Invisible()},
      {0x88, ColourMode::Monochrome, Invisible()},
      {0x77, ColourMode::Monochrome, Invisible()},
      {0x11, ColourMode::Monochrome, Invisible()},
      // A colour profile on a terminal without colours: the MDA rules, but
      // dark grey (the greyed rows, 18h) dim and never bold, so it can be told
      // from the active rows (1Fh, 1Eh) beside it.
      {0x18, ColourMode::NoColours, Dim()},
      {0x1F, ColourMode::NoColours, Mono(true, false, false)},
      {0x1E, ColourMode::NoColours, Mono(true, false, false)},
      {0x08, ColourMode::NoColours, Dim()},
      {0x78, ColourMode::NoColours, Dim(true)},
      {0x70, ColourMode::NoColours, Mono(false, false, true)},
      {0x00, ColourMode::NoColours, Invisible()},
  };
  for (const StyleCase& c : cases) {
    EXPECT_EQ(StyleForAttribute(c.attr, c.mode), c.style)
        << "attribute " << std::hex << int(c.attr) << " mode " << int(c.mode);
  }
}

TEST(TerminalDisplayGlyphs, CodePage437Glyphs) {
  const CellStyle plain;
  EXPECT_EQ(GlyphForCell(0x01, plain), U'☺');
  EXPECT_EQ(GlyphForCell(0xC9, plain), U'╔');
  EXPECT_EQ(GlyphForCell(0xDB, plain), U'█');
  EXPECT_EQ(GlyphForCell(0x7F, plain), U'⌂');
  EXPECT_EQ(GlyphForCell(0x00, plain), U' ');
  EXPECT_EQ(GlyphForCell('A', plain), U'A');
  EXPECT_EQ(GlyphForCell('A', Invisible()), U' ');
}

TEST(TerminalDisplayGlyphs, NoByteReachesTheTerminalAsAControl) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = GlyphForCell(static_cast<std::uint8_t>(byte), CellStyle{});
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "byte " << byte;
  }
}

TEST(TerminalDisplayCursor, ShapeByScanLines) {
  EXPECT_EQ(CursorLookFor(0x0607, 8), CursorLook::Underline);
  EXPECT_EQ(CursorLookFor(0x0007, 8), CursorLook::Block);
  EXPECT_EQ(CursorLookFor(0x0B0C, 14), CursorLook::Underline);
  EXPECT_EQ(CursorLookFor(0x0407, 8), CursorLook::Underline);  // lines 4-7: the lower half
  EXPECT_EQ(CursorLookFor(0x0307, 8), CursorLook::Block);
  EXPECT_EQ(CursorLookFor(0x2607, 8), CursorLook::Hidden);
  EXPECT_EQ(CursorLookFor(0x2000, 8), CursorLook::Hidden);
}

// A machine whose BIOS data describe the screen the way each test needs.
class DisplayedPageTest : public testing::Test {
 protected:
  void SetUpScreen(VideoAdapter adapter, std::uint8_t mode, int rows, bool shadow = false) {
    MachineConfig config;
    config.adapter = adapter;
    config.shadow_buffer = shadow;
    testing_support::FreshMachine(config);
    PokeByte(kBiosDataSegment, kBiosVideoMode, mode);
    PokeWord(kBiosDataSegment, kBiosColumns, 80);
    PokeWord(kBiosDataSegment, kBiosPageLength, 4096);
    PokeByte(kBiosDataSegment, kBiosRowsMinusOne, static_cast<std::uint8_t>(rows - 1));
    PokeByte(kBiosDataSegment, kBiosActivePage, 0);
    PokeWord(kBiosDataSegment, kBiosCursorType, 0x0607);
    PokeByte(kBiosDataSegment, kBiosCharHeight, 16);
    PokeByte(kBiosDataSegment, kBiosEgaInfo, 0x60);  // cursor emulation on
  }
};

TEST_F(DisplayedPageTest, ColourPageAndCursor) {
  SetUpScreen(VideoAdapter::Vga, 3, 25);
  PokeByte(kBiosDataSegment, kBiosActivePage, 1);
  PokeWord(kBiosDataSegment, kBiosCursorPositions + 2, 0x0C27);  // page 1: row 12, column 39
  const DisplayedPage page = FindDisplayedPage(pc_state);
  EXPECT_EQ(page.linear, Linear(0xB800, 4096));
  EXPECT_EQ(page.rows, 25);
  EXPECT_EQ(page.columns, 80);
  EXPECT_EQ(page.cursor_row, 12);
  EXPECT_EQ(page.cursor_column, 39);
  EXPECT_EQ(page.cursor, CursorLook::Underline);  // 0607h in emulated 8-line terms
}

TEST_F(DisplayedPageTest, RowsFromTheBiosOnlyOnEgaVgaMcga) {
  SetUpScreen(VideoAdapter::Vga, 3, 50);
  EXPECT_EQ(FindDisplayedPage(pc_state).rows, 50);
  SetUpScreen(VideoAdapter::Cga, 3, 50);
  EXPECT_EQ(FindDisplayedPage(pc_state).rows, 25);
}

TEST_F(DisplayedPageTest, MonochromeAndShadowBuffers) {
  SetUpScreen(VideoAdapter::Mda, 7, 25);
  PokeWord(kBiosDataSegment, kBiosCursorType, 0x0B0C);
  DisplayedPage page = FindDisplayedPage(pc_state);
  EXPECT_EQ(page.linear, Linear(0xB000, 0));
  EXPECT_EQ(page.cursor, CursorLook::Underline);

  SetUpScreen(VideoAdapter::Vga, 3, 25, /*shadow=*/true);
  EXPECT_EQ(FindDisplayedPage(pc_state).linear, Linear(0xA000, 0));
}

TEST_F(DisplayedPageTest, TallFontCursorWithoutEmulation) {
  SetUpScreen(VideoAdapter::Vga, 3, 50);
  PokeByte(kBiosDataSegment, kBiosEgaInfo, 0x61);
  PokeByte(kBiosDataSegment, kBiosCharHeight, 8);
  PokeWord(kBiosDataSegment, kBiosCursorType, 0x0600);
  EXPECT_EQ(FindDisplayedPage(pc_state).cursor, CursorLook::Underline);
  PokeWord(kBiosDataSegment, kBiosCursorType, 0x0107);
  EXPECT_EQ(FindDisplayedPage(pc_state).cursor, CursorLook::Block);
}

TEST_F(DisplayedPageTest, CursorOffTheScreenIsHidden) {
  SetUpScreen(VideoAdapter::Vga, 3, 25);
  PokeWord(kBiosDataSegment, kBiosCursorPositions, 0x1900);  // row 25 of 0-24
  EXPECT_EQ(FindDisplayedPage(pc_state).cursor, CursorLook::Hidden);
}

TEST_F(DisplayedPageTest, NonsenseGeometryShowsNothing) {
  SetUpScreen(VideoAdapter::Vga, 3, 25);
  PokeWord(kBiosDataSegment, kBiosColumns, 0xFFFF);
  EXPECT_EQ(FindDisplayedPage(pc_state).rows * FindDisplayedPage(pc_state).columns, 0);
  EXPECT_EQ(ScreenAsText(pc_state), "");
}

TEST_F(DisplayedPageTest, LastScreenAsTextWithoutTrailingBlanks) {
  SetUpScreen(VideoAdapter::Cga, 3, 25);
  for (int cell = 0; cell < 80 * 25; ++cell) {
    PokeWord(0xB800, static_cast<std::uint16_t>(cell * 2), 0x0720);
  }
  const std::string first = "\xC9\xCD\xBB Runtime";
  for (std::size_t i = 0; i < first.size(); ++i) {
    PokeByte(0xB800, static_cast<std::uint16_t>(i * 2), static_cast<std::uint8_t>(first[i]));
  }
  PokeByte(0xB800, 2 * 80 + 2 * 79, 0x01);  // the last column of row 2
  PokeByte(0xB800, 4 * 80 + 2 * 3, 0x00);   // a NUL before blanks is a blank too
  PokeByte(0xB800, 4 * 80 + 2 * 2, 'x');

  const std::string text = ScreenAsText(pc_state);
  std::string expected = "╔═╗ Runtime\n" + std::string(79, ' ') + "☺\n" + "  x\n";
  for (int row = 4; row <= 25; ++row)
    expected += "\n";
  EXPECT_EQ(text, expected);
}

// The colours a terminal type gets, and a type that cannot place the cursor
// refused before anything is drawn.
TEST(TerminalDisplayStart, TerminalTypes) {
  struct Case {
    const char* term;
    bool starts;
    ColourMode mode;
  };
  const Case cases[] = {
      {"xterm-256color", true, ColourMode::Sixteen},
      {"xterm", true, ColourMode::Eight},
      {"vt100", true, ColourMode::NoColours},  // the MDA rules, dark grey dim
      {"dumb", false, ColourMode::Monochrome},
  };
  for (const Case& c : cases) {
    testing_support::FreshMachine();
    std::FILE* out = std::tmpfile();
    std::FILE* in = std::fopen("/dev/null", "r");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    {
      TerminalDisplay display(out, in, c.term);
      std::string error;
      EXPECT_EQ(display.TryStart(error), c.starts) << c.term;
      if (c.starts) {
        EXPECT_EQ(display.Mode(), c.mode) << c.term;
        display.Stop(false);
      } else {
        EXPECT_EQ(error, std::string("vorn: cannot use the terminal type \"") + c.term +
                             "\": it cannot place the cursor");
        // At most the carriage return of giving the terminal back: nothing is drawn.
        std::string sent;
        std::rewind(out);
        for (int ch = std::fgetc(out); ch != EOF; ch = std::fgetc(out))
          sent += static_cast<char>(ch);
        EXPECT_EQ(sent.find_first_not_of('\r'), std::string::npos) << c.term;
      }
    }
    std::fclose(out);
    std::fclose(in);
  }
}

// On a real terminal: 8-bit input without xterm's meta mode (smm), so that
// Alt+letter stays Esc + letter.
TEST(TerminalDisplayStart, EightBitInputWithoutMetaMode) {
  testing_support::FreshMachine();
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios modes{};
  ASSERT_EQ(tcgetattr(slave, &modes), 0);
  modes.c_iflag |= ISTRIP;
  modes.c_cflag = (modes.c_cflag & static_cast<tcflag_t>(~CSIZE)) | CS7;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string sent;
  const auto drain = [&] {
    char buffer[4096];
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
      sent.append(buffer, static_cast<std::size_t>(got));
  };

  std::FILE* out = fdopen(dup(slave), "w");
  std::FILE* in = fdopen(dup(slave), "r");
  ASSERT_NE(out, nullptr);
  ASSERT_NE(in, nullptr);
  {
    TerminalDisplay display(out, in, "xterm");
    std::string error;
    ASSERT_TRUE(display.TryStart(error)) << error;
    std::fflush(out);
    drain();
    termios running{};
    ASSERT_EQ(tcgetattr(slave, &running), 0);
    EXPECT_EQ(running.c_iflag & ISTRIP, 0u);
    EXPECT_EQ(running.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    display.Stop(false);
    drain();
  }
  EXPECT_FALSE(sent.empty());
  EXPECT_EQ(sent.find("\x1b[?1034h"), std::string::npos);  // xterm's smm
  std::fclose(out);
  std::fclose(in);
  close(slave);
  close(master);
}

TEST(TerminalDisplayMessages, TooSmallNamesBothSizes) {
  EXPECT_EQ(TerminalTooSmallMessage(80, 25, 70, 20),
            "VORN needs a terminal of 80 x 25; this one is 70 x 20.");
}

}  // namespace
}  // namespace platform
