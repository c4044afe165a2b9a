/*
 * The printer's interpreter: one byte at a time, control codes and escape
 * sequences change the carriage, the paper and the pitch; every other byte is
 * a code page 437 character printed on the current line at the current pitch.
 */
#include "platform/printer/printer_interpreter.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

constexpr std::int32_t kInch = kUnitsPerInch;
constexpr std::int32_t kPicaCell = kInch / 10;             // 10 cpi
constexpr std::int32_t kEliteCell = kInch / 12;            // 12 cpi
constexpr std::int32_t kCondensedCell = kInch * 7 / 120;   // 17.14 cpi
constexpr std::int32_t kCondensedEliteCell = kInch / 20;   // 20 cpi
constexpr std::int32_t kCompressedCell = kInch * 6 / 100;  // LaserJet 16.67 cpi
constexpr std::int32_t kSixthInch = kInch / 6;
constexpr std::int32_t kEighthInch = kInch / 8;
constexpr std::int32_t kTabColumns = 8;
// What a job may send before its first escape sequence and still be told by it.
constexpr std::size_t kHeldBytes = 64 * 1024;
// A PCL value field holds at most +-32767.9999; longer numbers are cut here.
constexpr std::size_t kPclValueChars = 32;
constexpr double kPclValueLimit = 32767.9999;

constexpr std::uint8_t kEsc = 0x1B;

// The printers, one row each: how the job tells it, its sheet, its margins,
// its carriage and what a line too long does.
constexpr PrinterGeometry kPrinterGeometries[] = {
    // HP LaserJet: cut sheets, the half-inch top margin and the default text
    // length (the page less 1 inch), the logical page a quarter inch in from
    // each side, text beyond it clipped.
    {PrinterLanguage::LaserJet, ToldBy::EscapeIntroducer, "E&()*%", 0, 0, kInch / 4, kInch / 2,
     kInch / 2, 0, false},
    // Epson FX, IBM Graphics: an 8-inch carriage on fanfold as long as the
    // sheet, a quarter inch in from its left edge and its top.
    {PrinterLanguage::DotMatrix, ToldBy::OtherEscape, "", 0, 0, kInch / 4, kInch / 4, 0, kInch * 8,
     true},
    // A plain text printer (No Printer): a wide carriage of 132 columns at
    // 10 cpi on 14 7/8 by 14 inch fanfold forms, so that a page of 80 lines
    // at 6 lines per inch is one sheet.
    {PrinterLanguage::PlainText, ToldBy::NoEscape, "", kInch * 119 / 8, kInch * 14, kInch / 4,
     kInch / 4, 0, kPicaCell * 132, true},
};

// What follows ESC in a dot-matrix job and how many parameter bytes it takes.
std::size_t DotParameterCount(std::uint8_t command) {
  switch (command) {
    case '3':
    case 'A':
    case 'J':
    case '!':
    case '-':
    case 'W':
    case 'S':
    case 'U':
    case 'x':
    case 'k':
    case 'p':
    case 'R':
    case 't':
    case 'a':
    case 'w':
    case 's':
    case 'Q':
    case 'l':
    case 'N':
    case 'C':
    case 'I':
    case 'j':
    case 'q':
    case ' ':
    case '/':
    case 'r':
      return 1;
    case '$':
    case '\\':
    case 'f':
    case 'e':
    case 'K':
    case 'L':
    case 'Y':
    case 'Z':
      return 2;
    case '*':
    case '^':
      return 3;
    default:
      return 0;
  }
}

// The language an escape sequence beginning ESC, byte tells.
PrinterLanguage LanguageOfEscape(std::uint8_t byte) {
  for (const PrinterGeometry& row : kPrinterGeometries) {
    if (row.told_by == ToldBy::EscapeIntroducer &&
        row.introducers.find(static_cast<char>(byte)) != std::string_view::npos)
      return row.language;
  }
  for (const PrinterGeometry& row : kPrinterGeometries) {
    if (row.told_by == ToldBy::OtherEscape)
      return row.language;
  }
  return PrinterLanguage::DotMatrix;
}

PrinterLanguage LanguageWithoutEscape() {
  for (const PrinterGeometry& row : kPrinterGeometries) {
    if (row.told_by == ToldBy::NoEscape)
      return row.language;
  }
  return PrinterLanguage::DotMatrix;
}

}  // namespace

const PrinterGeometry& PrinterGeometryFor(PrinterLanguage language) {
  for (const PrinterGeometry& row : kPrinterGeometries) {
    if (row.language == language)
      return row;
  }
  return PrinterGeometryFor(PrinterLanguage::DotMatrix);
}

SheetGeometry SheetFor(Paper paper) {
  return SheetFor(paper, PrinterLanguage::DotMatrix);
}

SheetGeometry SheetFor(Paper paper, PrinterLanguage language) {
  const PrinterGeometry& geometry = PrinterGeometryFor(language);
  SheetGeometry sheet;
  if (geometry.forms_width > 0) {
    sheet.width = geometry.forms_width;
    sheet.height = geometry.forms_height;
  } else if (paper == Paper::A4) {
    sheet.width = (kInch * 2100 + 127) / 254;  // 210 x 297 mm
    sheet.height = (kInch * 2970 + 127) / 254;
  } else {
    sheet.width = kInch * 17 / 2;  // 8.5 x 11 inches
    sheet.height = kInch * 11;
  }
  sheet.left_margin = geometry.left_margin;
  return sheet;
}

PrinterInterpreter::PrinterInterpreter(Paper paper) : paper_(paper) {
  ResetPitchAndSpacing();
  line_top_ = TopMargin();
}

SheetGeometry PrinterInterpreter::Sheet() const {
  return SheetFor(paper_, language_);
}

void PrinterInterpreter::Feed(std::string_view bytes) {
  for (const char ch : bytes)
    Byte(static_cast<std::uint8_t>(ch));
}

void PrinterInterpreter::EndJob() {
  if (language_ == PrinterLanguage::Undecided && !held_.empty())
    Settle(LanguageWithoutEscape());
  bool marked = false;
  for (const PrintedLine& line : page_.lines)
    marked = marked || !line.chars.empty();
  if (page_started_ && marked)
    FinishPage();
  page_started_ = false;
  page_ = {};
}

std::vector<PrintedPage> PrinterInterpreter::TakeFinishedPages() {
  std::vector<PrintedPage> pages = std::move(finished_);
  finished_.clear();
  return pages;
}

void PrinterInterpreter::Byte(std::uint8_t byte) {
  if (language_ == PrinterLanguage::Undecided) {
    Hold(byte);
    return;
  }
  if (escape_ != Escape::None) {
    EscapeByte(byte);
    return;
  }
  if (byte == kEsc) {
    escape_ = Escape::Start;
    return;
  }
  if (byte >= 0x20 && byte != 0x7F) {
    Print(byte);
  } else {
    Control(byte);
  }
}

// Until the job tells its language, its bytes wait: the first escape
// sequence tells it, and the end of the first page without one tells a
// plain text printer.
void PrinterInterpreter::Hold(std::uint8_t byte) {
  const bool after_escape = !held_.empty() && static_cast<std::uint8_t>(held_.back()) == kEsc;
  held_ += static_cast<char>(byte);
  if (after_escape) {
    Settle(LanguageOfEscape(byte));
  } else if (byte == '\f' || held_.size() >= kHeldBytes) {
    Settle(LanguageWithoutEscape());
  }
}

void PrinterInterpreter::Settle(PrinterLanguage language) {
  language_ = language;
  ResetPitchAndSpacing();
  x_ = 0;
  line_top_ = TopMargin();
  const std::string held = std::move(held_);
  held_.clear();
  Feed(held);
}

void PrinterInterpreter::ResetPitchAndSpacing() {
  spacing_ = kSixthInch;
  condensed_ = false;
  elite_ = false;
  pcl_cell_ = kPicaCell;
  pcl_wrap_ = false;
}

// A line spacing, at most the height of the text area, so one line always fits.
void PrinterInterpreter::SetSpacing(std::int32_t spacing) {
  spacing_ = std::clamp(spacing, 0, BottomLimit() - TopMargin());
}

std::int32_t PrinterInterpreter::Cell() const {
  if (language_ == PrinterLanguage::LaserJet)
    return pcl_cell_;
  if (condensed_)
    return elite_ ? kCondensedEliteCell : kCondensedCell;
  return elite_ ? kEliteCell : kPicaCell;
}

std::int32_t PrinterInterpreter::TopMargin() const {
  return Geometry().top_margin;
}

std::int32_t PrinterInterpreter::BottomLimit() const {
  return Sheet().height - Geometry().bottom_margin;
}

std::int32_t PrinterInterpreter::RightLimit() const {
  const PrinterGeometry& geometry = Geometry();
  return geometry.carriage_width > 0 ? geometry.carriage_width
                                     : Sheet().width - 2 * geometry.left_margin;
}

void PrinterInterpreter::Control(std::uint8_t byte) {
  const bool dot = language_ != PrinterLanguage::LaserJet;
  switch (byte) {
    case '\r':
      x_ = 0;
      break;
    case '\n':
      LineFeed(spacing_);
      break;
    case '\f':
      if (page_started_)
        FinishPage();
      x_ = 0;
      line_top_ = TopMargin();
      break;
    case '\b':
      x_ = x_ > Cell() ? x_ - Cell() : 0;
      break;
    case '\t': {
      // Tab stops end at the right of the print line.
      const std::int32_t stop = kTabColumns * Cell();
      x_ = std::min((x_ / stop + 1) * stop, RightLimit());
      break;
    }
    case 0x0F:  // SI: condensed
      if (dot)
        condensed_ = true;
      break;
    case 0x12:  // DC2: condensed off
      if (dot)
        condensed_ = false;
      break;
    default:
      break;  // other controls do nothing on these printers
  }
}

void PrinterInterpreter::StartPageIfNeeded() {
  if (page_started_)
    return;
  page_started_ = true;
  page_.lines.push_back(PrintedLine{line_top_, {}});
}

void PrinterInterpreter::Print(std::uint8_t code) {
  const std::int32_t cell = Cell();
  const bool wrap = Geometry().wraps || pcl_wrap_;
  if (x_ + cell > RightLimit()) {
    if (!wrap || cell > RightLimit()) {
      x_ = RightLimit();  // clipped: at the edge until the next carriage return
      return;
    }
    x_ = 0;
    LineFeed(spacing_);
  }
  // A spacing changed since the last line feed may leave no room for this line.
  if (line_top_ + spacing_ > BottomLimit() && page_started_) {
    FinishPage();
    line_top_ = TopMargin();
  }
  // Blanks move the carriage and leave no mark.
  if (code != ' ' && code != 0xFF) {
    StartPageIfNeeded();
    page_.lines.back().chars.push_back(PrintedChar{code, x_, cell, spacing_});
  }
  x_ += cell;
}

void PrinterInterpreter::LineFeed(std::int32_t amount) {
  StartPageIfNeeded();
  const std::int32_t next_top = line_top_ + amount;
  // Perforation skip is off: a line that would pass the bottom starts a new sheet.
  if (next_top + spacing_ > BottomLimit()) {
    FinishPage();
    line_top_ = TopMargin();
    return;
  }
  line_top_ = next_top;
  page_.lines.push_back(PrintedLine{line_top_, {}});
}

void PrinterInterpreter::FinishPage() {
  finished_.push_back(std::move(page_));
  page_ = {};
  page_started_ = false;
}

void PrinterInterpreter::EscapeByte(std::uint8_t byte) {
  switch (escape_) {
    case Escape::Start:
      if (language_ == PrinterLanguage::LaserJet) {
        PclEscape(byte);
      } else {
        DotEscape(byte);
      }
      break;
    case Escape::DotCommand:
      parameters_ += static_cast<char>(byte);
      if (parameters_.size() >= parameters_wanted_)
        DotCommandDone();
      break;
    case Escape::DotSkip:
    case Escape::PclData:
      if (--bytes_to_skip_ == 0)
        escape_ = Escape::None;
      break;
    case Escape::DotTabs:
      if (byte == 0)
        escape_ = Escape::None;
      break;
    case Escape::PclParameters:
      PclParameterByte(byte);
      break;
    case Escape::None:
      break;
  }
}

void PrinterInterpreter::DotEscape(std::uint8_t command) {
  escape_ = Escape::None;
  command_ = command;
  switch (command) {
    case '0':
      SetSpacing(kEighthInch);
      return;
    case '1':
      SetSpacing(kInch * 7 / 72);
      return;
    case '2':
      SetSpacing(kSixthInch);
      return;
    case '@':
      ResetPitchAndSpacing();
      return;
    case 'M':
      elite_ = true;
      return;
    case 'P':
      elite_ = false;
      return;
    case 0x0F:
      condensed_ = true;
      return;
    case 'D':
    case 'B':
      escape_ = Escape::DotTabs;
      return;
    default:
      break;
  }
  parameters_.clear();
  parameters_wanted_ = DotParameterCount(command);
  if (parameters_wanted_ > 0) {
    escape_ = Escape::DotCommand;
  } else if (command < 0x20 && command != 0x0E) {
    Byte(command);  // not a sequence: ESC is dropped, the control stands
  }
}

void PrinterInterpreter::DotCommandDone() {
  escape_ = Escape::None;
  const auto n = [this](std::size_t i) { return static_cast<std::uint8_t>(parameters_[i]); };
  switch (command_) {
    case '3':
      SetSpacing(n(0) * (kInch / 216));
      break;
    case 'A':
      SetSpacing(n(0) * (kInch / 72));
      break;
    case 'J':
      LineFeed(n(0) * (kInch / 216));
      break;
    case '!':
      elite_ = (n(0) & 0x01) != 0;
      condensed_ = (n(0) & 0x04) != 0;
      break;
    case 'C':
      if (n(0) == 0)  // form length in inches: one more byte
        bytes_to_skip_ = 1;
      break;
    case 'K':
    case 'L':
    case 'Y':
    case 'Z':  // bit images: their columns follow
      bytes_to_skip_ = n(0) + 256u * n(1);
      break;
    case '*':
      bytes_to_skip_ = (n(1) + 256u * n(2)) * (n(0) >= 32 ? 3u : 1u);
      break;
    case '^':
      bytes_to_skip_ = 2u * (n(1) + 256u * n(2));
      break;
    default:
      break;
  }
  if (bytes_to_skip_ > 0)
    escape_ = Escape::DotSkip;
}

void PrinterInterpreter::PclEscape(std::uint8_t byte) {
  escape_ = Escape::None;
  if (byte >= 0x21 && byte <= 0x2F) {
    escape_ = Escape::PclParameters;
    pcl_parameterized_ = byte;
    pcl_group_ = 0;
    pcl_group_possible_ = true;
    pcl_value_.clear();
    return;
  }
  if (byte == 'E') {  // reset: a page with something on it is printed first
    EndJob();
    ResetPitchAndSpacing();
    x_ = 0;
    line_top_ = TopMargin();
    return;
  }
  if (byte < 0x30 || byte > 0x7E)
    Byte(byte);  // not a sequence: ESC is dropped, the byte stands
}

void PrinterInterpreter::PclParameterByte(std::uint8_t byte) {
  if (pcl_group_possible_ && byte >= 0x60 && byte <= 0x7E) {
    pcl_group_ = byte;
    pcl_group_possible_ = false;
    return;
  }
  pcl_group_possible_ = false;
  if ((byte >= '0' && byte <= '9') || byte == '+' || byte == '-' || byte == '.') {
    if (pcl_value_.size() < kPclValueChars)
      pcl_value_ += static_cast<char>(byte);
    return;
  }
  if (byte >= 0x60 && byte <= 0x7E) {  // combined: another parameter follows
    PclCommand(static_cast<std::uint8_t>(byte - 0x20));
    pcl_value_.clear();
    return;
  }
  if (byte >= 0x40 && byte <= 0x5E) {
    escape_ = Escape::None;
    PclCommand(byte);
    return;
  }
  // Not PCL after all: the sequence ends and the byte stands on its own.
  escape_ = Escape::None;
  Byte(byte);
}

void PrinterInterpreter::PclCommand(std::uint8_t final_char) {
  const double parsed = pcl_value_.empty() ? 0.0 : std::strtod(pcl_value_.c_str(), nullptr);
  const double value = std::clamp(parsed, -kPclValueLimit, kPclValueLimit);
  const auto whole = static_cast<long>(value);
  const std::uint8_t p = pcl_parameterized_;
  const std::uint8_t g = pcl_group_;
  if (final_char == 'W' || (p == '&' && g == 'p' && final_char == 'X')) {
    // Binary data follows the sequence.
    if (whole > 0) {
      escape_ = Escape::PclData;
      bytes_to_skip_ = static_cast<std::uint64_t>(whole);
    }
    return;
  }
  if (p == '&' && g == 'k' && final_char == 'S') {
    if (whole == 0)
      pcl_cell_ = kPicaCell;
    if (whole == 2)
      pcl_cell_ = kCompressedCell;
    if (whole == 4)
      pcl_cell_ = kEliteCell;
  } else if (p == '&' && g == 'l' && final_char == 'D') {
    for (const long lpi : {1, 2, 3, 4, 6, 8, 12, 16, 24, 48}) {
      if (whole == lpi && value == static_cast<double>(lpi))
        SetSpacing(static_cast<std::int32_t>(kInch / lpi));
    }
  } else if (p == '&' && g == 'l' && final_char == 'C') {
    if (value > 0)
      SetSpacing(static_cast<std::int32_t>(value * (kInch / 48) + 0.5));
  } else if (p == '(' && g == 's' && final_char == 'H') {
    if (value >= 0.5 && value <= 1000)
      pcl_cell_ = static_cast<std::int32_t>(kInch / value + 0.5);
  } else if (p == '&' && g == 's' && final_char == 'C') {
    pcl_wrap_ = whole == 0;
  }
}

PageModel InterpretPrinterJob(std::string_view bytes, Paper paper) {
  PrinterInterpreter interpreter(paper);
  interpreter.Feed(bytes);
  interpreter.EndJob();
  return PageModel{interpreter.Sheet(), interpreter.TakeFinishedPages()};
}

}  // namespace platform
