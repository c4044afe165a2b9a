/*
 * The terminal display back-end. Rows and columns of the terminal count from
 * 0 at its top left, where the PC screen's row 1, column 1 stands.
 */
#include "platform/terminal/terminal_display.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "platform/pc/memory.h"
#include "platform/process/signals.h"
#include "platform/text/cp437.h"
#include "platform/text/host_messages.h"

namespace platform {

namespace {

// EMFILE or ENFILE when the process cannot open the two descriptors that
// reading the terminal database takes; 0 when it can.
int DescriptorShortage() {
  const int first = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int second = first >= 0 ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
  const int error = second < 0 ? errno : 0;
  for (const int fd : {first, second}) {
    if (fd >= 0)
      close(fd);
  }
  return error == EMFILE || error == ENFILE ? error : 0;
}

// The largest screen any adapter profile has, with room to spare.
constexpr int kMaxRows = 60;
constexpr int kMaxColumns = 132;

constexpr std::uint8_t kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::uint8_t MemoryByte(const PcState& m, std::uint32_t linear) {
  return m.memory[linear & (kMemoryBytes - 1)];
}
std::uint16_t MemoryWord(const PcState& m, std::uint32_t linear) {
  return static_cast<std::uint16_t>(MemoryByte(m, linear) | (MemoryByte(m, linear + 1) << 8));
}
std::uint8_t BiosByte(const PcState& m, std::uint16_t offset) {
  return MemoryByte(m, Linear(kBiosDataSegment, offset));
}
std::uint16_t BiosWord(const PcState& m, std::uint16_t offset) {
  return MemoryWord(m, Linear(kBiosDataSegment, offset));
}

// Makes the process's character type UTF-8, so ncursesw writes UTF-8.
void UseUtf8Output() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
    return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr)
    return;
  std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

// A terminfo string capability, or empty when the terminal lacks it.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1))
    return {};
  return value;
}

}  // namespace

std::uint8_t AnsiColour(std::uint8_t pc_colour) {
  return static_cast<std::uint8_t>((pc_colour & 0x08) | kPcToAnsi[pc_colour & 0x07]);
}

CellStyle StyleForAttribute(std::uint8_t attr, ColourMode mode) {
  const std::uint8_t foreground = attr & 0x0F;
  const std::uint8_t background = (attr >> 4) & 0x07;
  CellStyle style;
  style.blink = (attr & 0x80) != 0;
  switch (mode) {
    case ColourMode::Sixteen:
      style.foreground = AnsiColour(foreground);
      style.background = AnsiColour(background);
      break;
    case ColourMode::Eight:
      style.foreground = AnsiColour(foreground & 0x07);
      style.background = AnsiColour(background);
      style.bold = (foreground & 0x08) != 0;
      break;
    case ColourMode::Monochrome:
      // An MDA knows black, normal, intense, underline and reverse.
      if ((foreground & 0x07) == background) {
        style = CellStyle{};
        style.invisible = true;
        break;
      }
      style.bold = (foreground & 0x08) != 0;
      if (background == 0x07) {
        style.reverse = true;
      } else if ((foreground & 0x07) == 0x01 && background == 0) {
        style.underline = true;
      }
      break;
    case ColourMode::NoColours:
      style = StyleForAttribute(attr, ColourMode::Monochrome);
      // Dark grey (greyed rows) is shown, fainter than the text beside it.
      if (foreground == 0x08) {
        style.invisible = false;
        style.bold = false;
        style.dim = true;
        style.blink = (attr & 0x80) != 0;
      }
      break;
  }
  return style;
}

char32_t GlyphForCell(std::uint8_t ch, const CellStyle& style) {
  return style.invisible ? U' ' : Cp437ToUnicode(ch);
}

CursorLook CursorLookFor(std::uint16_t cursor_type, std::uint8_t char_height) {
  if (cursor_type & 0x2000)
    return CursorLook::Hidden;
  const int start_line = (cursor_type >> 8) & 0x1F;
  return start_line < char_height / 2 ? CursorLook::Block : CursorLook::Underline;
}

DisplayedPage FindDisplayedPage(const PcState& m) {
  DisplayedPage page;
  const std::uint8_t mode = BiosByte(m, kBiosVideoMode);
  const std::uint8_t active = BiosByte(m, kBiosActivePage) & 0x07;
  const VideoAdapter adapter = m.config.adapter;
  const bool rows_in_bios =
      adapter == VideoAdapter::Ega || adapter == VideoAdapter::Vga || adapter == VideoAdapter::Mcga;
  page.rows = rows_in_bios ? BiosByte(m, kBiosRowsMinusOne) + 1 : 25;
  page.columns = BiosWord(m, kBiosColumns);
  if (page.rows > kMaxRows || page.columns > kMaxColumns)
    page.rows = page.columns = 0;

  if (m.config.shadow_buffer) {
    page.linear = Linear(kShadowBufferSegment, 0);
  } else {
    const std::uint16_t segment = mode == 7 ? kMonoVideoSegment : kColourVideoSegment;
    page.linear = Linear(segment, 0) + active * std::uint32_t{BiosWord(m, kBiosPageLength)};
  }
  if (page.linear + std::uint32_t(page.rows * page.columns * 2) > kMemoryBytes) {
    page.rows = page.columns = 0;
  }

  const std::uint16_t position = BiosWord(m, kBiosCursorPositions + 2 * active);
  page.cursor_row = position >> 8;
  page.cursor_column = position & 0xFF;
  // With the EGA/VGA cursor emulation on (bit 0 of 0040:0087 clear) cursor
  // types count the lines of a CGA or MDA character, whatever the font.
  std::uint8_t char_height = mode == 7 ? 14 : 8;
  const bool emulation_off = (BiosByte(m, kBiosEgaInfo) & 0x01) != 0;
  if (rows_in_bios && emulation_off && BiosByte(m, kBiosCharHeight) != 0) {
    char_height = BiosByte(m, kBiosCharHeight);
  }
  page.cursor = CursorLookFor(BiosWord(m, kBiosCursorType), char_height);
  if (page.cursor_row >= page.rows || page.cursor_column >= page.columns) {
    page.cursor = CursorLook::Hidden;
  }
  return page;
}

std::string ScreenAsText(const PcState& m) {
  const DisplayedPage page = FindDisplayedPage(m);
  std::string text;
  for (int row = 0; row < page.rows; ++row) {
    std::string bytes;
    for (int column = 0; column < page.columns; ++column) {
      bytes += static_cast<char>(MemoryByte(m, page.linear + 2 * (row * page.columns + column)));
    }
    const std::size_t end = bytes.find_last_not_of(std::string_view(" \0", 2));
    bytes.resize(end == std::string::npos ? 0 : end + 1);
    text += Cp437ToUtf8(bytes);
    text += '\n';
  }
  return text;
}

std::string TerminalTooSmallMessage(int need_columns, int need_rows, int have_columns,
                                    int have_rows) {
  return "VORN needs a terminal of " + std::to_string(need_columns) + " x " +
         std::to_string(need_rows) + "; this one is " + std::to_string(have_columns) + " x " +
         std::to_string(have_rows) + ".";
}

TerminalDisplay::TerminalDisplay(std::FILE* out, std::FILE* in, const char* term)
    : out_(out), in_(in), term_(term) {}

TerminalDisplay::~TerminalDisplay() {
  if (screen_ != nullptr)
    Stop(false);
}

bool TerminalDisplay::TryStart(std::string& error) {
  UseUtf8Output();
  termios saved{};
  const bool have_modes = tcgetattr(fileno(in_), &saved) == 0;

  const char* name = term_ != nullptr ? term_ : std::getenv("TERM");
  // The size is the one the terminal reports, also when ncurses takes the
  // terminal again: an exported LINES or COLUMNS (a shell's own, perhaps
  // stale) must not stand in for it.
  use_tioctl(TRUE);
  screen_ = newterm(term_, out_, in_);
  if (screen_ == nullptr) {
    if (const int open_error = DescriptorShortage(); open_error != 0) {
      // The database could not even be read: that is the reason, not the type.
      error = std::string("vorn: cannot use the terminal: ") + std::strerror(open_error);
    } else if (name == nullptr || *name == '\0') {
      error = "vorn: cannot use the terminal: TERM is not set";
    } else {
      error = std::string("vorn: cannot use the terminal type \"") + name +
              "\": it is not in the terminal database";
    }
    return false;
  }
  set_term(screen_);
  // A terminal that cannot place the cursor (a dumb one) would only show a garbled screen.
  if (Capability("cup").empty()) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    error = std::string("vorn: cannot use the terminal type \"") + (name != nullptr ? name : "") +
            "\": it cannot place the cursor";
    return false;
  }
  // Our own decoder reads the raw bytes; ncurses must neither translate nor
  // wait for them, nor cut an update short when a key is typed.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  typeahead(-1);
  scrollok(stdscr, FALSE);
  // Eight-bit bytes (UTF-8) come through without meta(), whose smm would
  // make an xterm send Alt+letter as one 8-bit byte instead of Esc + letter.
  if (termios modes{}; tcgetattr(fileno(in_), &modes) == 0) {
    modes.c_iflag &= static_cast<tcflag_t>(~ISTRIP);
    modes.c_cflag = (modes.c_cflag & static_cast<tcflag_t>(~CSIZE)) | CS8;
    tcsetattr(fileno(in_), TCSANOW, &modes);
    def_prog_mode();
  }

  const bool mda = pc_state.config.adapter == VideoAdapter::Mda;
  mode_ = mda ? ColourMode::Monochrome : ColourMode::NoColours;
  if (!mda && has_colors() && start_color() == OK) {
    if (COLORS >= 16) {
      mode_ = ColourMode::Sixteen;
    } else if (COLORS >= 8) {
      mode_ = ColourMode::Eight;
    }
  }
  cursor_shape_capability_ = Capability("Ss");
  pairs_.assign(16 * 8, 0);
  next_pair_ = 1;

  if (have_modes) {
    // The cursor shape goes back too when this terminal's shape can be set.
    std::string reset = "\x18";
    reset += Capability("rmcup") + Capability("cnorm") + Capability("sgr0");
    if (!cursor_shape_capability_.empty())
      reset += Capability("Se");
    ArmTerminalGiveBack(fileno(out_), fileno(in_), saved, reset);
  }
  shown_valid_ = false;
  cursor_visibility_ = -1;
  cursor_shape_sent_ = CursorLook::Hidden;
  Refresh();
  return true;
}

void TerminalDisplay::Start() {
  std::string error;
  if (TryStart(error))
    return;
  PrintHostMessage(error);
  std::exit(2);
}

void TerminalDisplay::Refresh() {
  if (screen_ == nullptr)
    return;
  set_term(screen_);
  if (const ResumeMark resume = TakeResumeMark(); resume != ResumeMark::None)
    Resume(resume == ResumeMark::AfterGiveBack);
  if (TakeResizeMark()) {
    winsize size{};
    if (ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    // The terminal may have moved or dropped what it showed: paint it all anew.
    clearok(curscr, TRUE);
    shown_valid_ = false;
    showing_message_ = false;
  }

  const DisplayedPage page = FindDisplayedPage(pc_state);
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (rows < page.rows || columns < page.columns) {
    ShowTooSmall(page);
    return;
  }
  if (showing_message_ || page.rows != shown_rows_ || page.columns != shown_columns_) {
    werase(stdscr);
    showing_message_ = false;
    shown_valid_ = false;
    shown_rows_ = page.rows;
    shown_columns_ = page.columns;
    shown_.assign(static_cast<std::size_t>(page.rows * page.columns), 0);
  }

  for (int row = 0; row < page.rows; ++row) {
    for (int column = 0; column < page.columns; ++column) {
      const std::size_t index = static_cast<std::size_t>(row * page.columns + column);
      const std::uint16_t cell = MemoryWord(pc_state, page.linear + 2 * std::uint32_t(index));
      if (shown_valid_ && shown_[index] == cell)
        continue;
      shown_[index] = cell;
      DrawCell(row, column, cell);
    }
  }
  shown_valid_ = true;

  PlaceCursor(page);
  wnoutrefresh(stdscr);
  doupdate();
  if (cursor_shape_changed_)
    SendCursorShape(page.cursor);
}

void TerminalDisplay::Resume(bool given_back) {
  // The stop gave the terminal back (or the shell took it): leave full-screen
  // mode as ncurses sees it, so that the next update restores the program's
  // modes, the alternate screen and the cursor, and paints everything anew.
  // When the stop's handler gave the terminal back already, that is not done
  // a second time: leaving the alternate screen again would put the cursor
  // back where the program started, above what the shell printed meanwhile.
  if (given_back) {
    EndwinUnseen();
  } else {
    endwin();
  }
  cursor_shape_sent_ = CursorLook::Hidden;
  MarkResize();  // the size may have changed meanwhile
}

void TerminalDisplay::EndwinUnseen() {
  std::fflush(out_);
  const int out_fd = fileno(out_);
  const int saved = fcntl(out_fd, F_DUPFD_CLOEXEC, 0);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved < 0 || null < 0) {
    // Without a descriptor to spare, a second give-back is the lesser harm.
    for (const int fd : {saved, null}) {
      if (fd >= 0)
        close(fd);
    }
    endwin();
    return;
  }
  // A signal's give-back meanwhile would be written nowhere.
  const EndingSignalsHeld held;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &stop, &previous);
  dup2(null, out_fd);
  endwin();
  std::fflush(out_);
  dup2(saved, out_fd);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  close(saved);
  close(null);
}

void TerminalDisplay::DrawCell(int row, int column, std::uint16_t cell) {
  const CellStyle style = StyleForAttribute(static_cast<std::uint8_t>(cell >> 8), mode_);
  attr_t attrs = A_NORMAL;
  if (style.bold)
    attrs |= A_BOLD;
  if (style.blink)
    attrs |= A_BLINK;
  if (style.underline)
    attrs |= A_UNDERLINE;
  if (style.reverse)
    attrs |= A_REVERSE;
  if (style.dim)
    attrs |= A_DIM;
  const bool colours = mode_ == ColourMode::Sixteen || mode_ == ColourMode::Eight;
  const short pair = !colours || style.invisible ? 0 : PairFor(style.foreground, style.background);
  const wchar_t glyph[2] = {
      static_cast<wchar_t>(GlyphForCell(static_cast<std::uint8_t>(cell & 0xFF), style)), 0};
  cchar_t wide{};
  setcchar(&wide, glyph, attrs, pair, nullptr);
  // The bottom right cell reports an error because the cursor cannot move on;
  // ncurses shows the cell all the same.
  mvwadd_wch(stdscr, row, column, &wide);
}

short TerminalDisplay::PairFor(std::uint8_t foreground, std::uint8_t background) {
  short& pair = pairs_[static_cast<std::size_t>((foreground & 0x0F) * 8 + (background & 0x07))];
  if (pair == 0 && next_pair_ < COLOR_PAIRS) {
    init_pair(next_pair_, foreground, background);
    pair = next_pair_++;
  }
  return pair;  // 0, the terminal's own colours, once every pair is taken
}

void TerminalDisplay::ShowTooSmall(const DisplayedPage& page) {
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (showing_message_ && rows == terminal_rows_ && columns == terminal_columns_)
    return;
  werase(stdscr);
  const std::string message = TerminalTooSmallMessage(page.columns, page.rows, columns, rows);
  mvwaddnstr(stdscr, 0, 0, message.c_str(), static_cast<int>(message.size()));
  if (cursor_visibility_ != 0) {
    curs_set(0);
    cursor_visibility_ = 0;
  }
  leaveok(stdscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  showing_message_ = true;
  shown_valid_ = false;
  terminal_rows_ = rows;
  terminal_columns_ = columns;
}

void TerminalDisplay::PlaceCursor(const DisplayedPage& page) {
  const bool have_shapes = !cursor_shape_capability_.empty();
  int visibility = 0;
  if (page.cursor != CursorLook::Hidden) {
    // Without a shape capability, ncurses' "very visible" cursor stands for the block.
    visibility = page.cursor == CursorLook::Block && !have_shapes ? 2 : 1;
  }
  if (visibility != cursor_visibility_) {
    curs_set(visibility);
    cursor_visibility_ = visibility;
  }
  leaveok(stdscr, visibility == 0 ? TRUE : FALSE);
  if (visibility != 0)
    wmove(stdscr, page.cursor_row, page.cursor_column);
  cursor_shape_changed_ = have_shapes && visibility != 0 && page.cursor != cursor_shape_sent_;
}

void TerminalDisplay::SendCursorShape(CursorLook look) {
  // DECSCUSR: 1 a blinking block, 3 a blinking underline, as a PC cursor blinks.
  // Ss and Se carry no padding, so they go out as they are.
  std::fputs(tiparm(cursor_shape_capability_.c_str(), look == CursorLook::Block ? 1 : 3), out_);
  std::fflush(out_);
  cursor_shape_sent_ = look;
  cursor_shape_changed_ = false;
}

void TerminalDisplay::Bell() {
  if (screen_ == nullptr)
    return;
  set_term(screen_);
  beep();
}

void TerminalDisplay::Stop(bool keep_last_screen) {
  if (screen_ != nullptr) {
    set_term(screen_);
    if (cursor_shape_sent_ != CursorLook::Hidden) {
      const std::string reset_shape = Capability("Se");
      std::fputs(reset_shape.c_str(), out_);
      std::fflush(out_);
    }
    curs_set(1);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    DisarmTerminalGiveBack();
  }
  if (keep_last_screen) {
    std::fputs(ScreenAsText(pc_state).c_str(), stdout);
    std::fflush(stdout);
  }
}

}  // namespace platform
