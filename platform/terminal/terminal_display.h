/*
 * The terminal display back-end (ncursesw): shows the page the BIOS displays
 * at the terminal's top left, glyphs of code page 437 in UTF-8, attributes in
 * PC colours or by the monochrome rules, and the BIOS cursor. Video memory is
 * the one truth; the back-end keeps a copy of what it last showed and sends
 * only the cells that changed. The pure mapping functions are public for tests.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc/backends.h"
#include "platform/pc/pc_state.h"

struct screen;  // ncurses' SCREEN, kept out of this header

namespace platform {

enum class ColourMode {
  Sixteen,     // the terminal has 16 colours
  Eight,       // 8 colours: bright foregrounds as bold
  Monochrome,  // an MDA profile: the MDA rules
  NoColours,   // a colour profile on a terminal without colours: the MDA rules, dark grey dim
};

// How one attribute byte looks on the terminal. Colours are terminal colour
// numbers (ANSI order); they mean nothing without colours.
struct CellStyle {
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
  bool invisible = false;
  bool dim = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The terminal colour number of PC colour 0-15 (1 blue becomes ANSI 4, 4 red ANSI 1).
std::uint8_t AnsiColour(std::uint8_t pc_colour);

// The look of a PC text attribute in mode.
CellStyle StyleForAttribute(std::uint8_t attr, ColourMode mode);

// The character the terminal shows for a cell: its code page 437 glyph, or a
// blank when the style is invisible.
char32_t GlyphForCell(std::uint8_t ch, const CellStyle& style);

enum class CursorLook { Hidden, Underline, Block };

// The cursor a BIOS cursor type shows on a character of char_height scan
// lines: hidden when bit 13 is set, a block when it starts in the upper half.
CursorLook CursorLookFor(std::uint16_t cursor_type, std::uint8_t char_height);

// Where the displayed page lies and how large it is.
struct DisplayedPage {
  std::uint32_t linear = 0;  // address of its first cell
  int rows = 0;
  int columns = 0;
  int cursor_row = 0;  // from 0
  int cursor_column = 0;
  CursorLook cursor = CursorLook::Hidden;
};

// The page the BIOS of machine m displays, from its BIOS data and profile.
DisplayedPage FindDisplayedPage(const PcState& m);

// The displayed page as UTF-8 text, one line per row without trailing blanks.
std::string ScreenAsText(const PcState& m);

// The message shown while the terminal is smaller than the screen.
std::string TerminalTooSmallMessage(int need_columns, int need_rows, int have_columns,
                                    int have_rows);

class TerminalDisplay : public DisplayBackend {
 public:
  // Shows the screen on the terminal behind out and in (standard output and
  // input by default); term names the terminal type (TERM when null).
  explicit TerminalDisplay(std::FILE* out = stdout, std::FILE* in = stdin,
                           const char* term = nullptr);
  ~TerminalDisplay() override;

  // Takes the terminal; false with a message in error when it cannot.
  bool TryStart(std::string& error);

  // Takes the terminal; one that cannot be had ends the process (status 2).
  void Start() override;
  void Refresh() override;
  void Bell() override;
  void Stop(bool keep_last_screen) override;

  ColourMode Mode() const { return mode_; }

  // True while the terminal is too small for the screen and shows the
  // message instead: keys are held until it is large enough again.
  bool HoldsKeys() const { return screen_ != nullptr && showing_message_; }

 private:
  // Takes the terminal again after the process was stopped and continued;
  // given_back when the stop gave the terminal back itself.
  void Resume(bool given_back);
  // Leaves full-screen mode as ncurses sees it, sending nothing to the terminal.
  void EndwinUnseen();
  void DrawCell(int row, int column, std::uint16_t cell);
  void ShowTooSmall(const DisplayedPage& page);
  void PlaceCursor(const DisplayedPage& page);
  void SendCursorShape(CursorLook look);
  short PairFor(std::uint8_t foreground, std::uint8_t background);

  std::FILE* out_;
  std::FILE* in_;
  const char* term_;
  ::screen* screen_ = nullptr;
  ColourMode mode_ = ColourMode::Monochrome;

  // What the terminal shows: the page's cells as character | attribute << 8.
  std::vector<std::uint16_t> shown_;
  int shown_rows_ = 0;
  int shown_columns_ = 0;
  bool shown_valid_ = false;
  bool showing_message_ = false;
  int terminal_rows_ = 0;
  int terminal_columns_ = 0;

  std::string cursor_shape_capability_;  // terminfo Ss, empty when the terminal lacks it
  int cursor_visibility_ = -1;           // the curs_set value in force; -1 before the first
  CursorLook cursor_shape_sent_ = CursorLook::Hidden;
  bool cursor_shape_changed_ = false;

  std::vector<short> pairs_;  // by foreground * 8 + background; 0 until allocated
  short next_pair_ = 1;
};

}  // namespace platform
