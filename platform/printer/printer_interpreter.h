/*
 * The printer on LPT1 as an interpreter of its byte stream: the codes of the
 * four printer profiles (Epson FX and IBM Graphics escape codes, HP PCL, and
 * plain text) turned into pages of characters on the pitch grid. A pure
 * function of the bytes: the same job always makes the same pages, and any
 * bytes at all make pages whose every character lies on its sheet.
 *
 * The job's first escape sequence, wherever it comes, tells the printer's
 * language; what comes before it is held until then. An ESC followed by E,
 * &, (, ), * or % makes it a LaserJet, any other a dot-matrix printer; a job
 * whose first page ends (or that ends, or has sent 64 KB) before any escape
 * sequence is for a plain text printer with a wide carriage, as the No
 * Printer profile's is. Each language's sheet is one row of a table
 * (PrinterGeometryFor). All start at 10 characters per inch and 6 lines per
 * inch.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer/page_model.h"
#include "platform/printer/printer_output.h"

namespace platform {

enum class PrinterLanguage { Undecided, DotMatrix, LaserJet, PlainText };

// How a job tells a printer's language.
enum class ToldBy {
  EscapeIntroducer,  // ESC followed by one of the introducer bytes
  OtherEscape,       // any other escape sequence
  NoEscape,          // no escape sequence before the first page ends
};

// One printer language's sheet, in units of 1/21600 inch.
struct PrinterGeometry {
  PrinterLanguage language = PrinterLanguage::DotMatrix;
  ToldBy told_by = ToldBy::OtherEscape;
  std::string_view introducers;  // the bytes after ESC that tell it
  std::int32_t forms_width = 0;  // its own forms, or 0: the paper chosen
  std::int32_t forms_height = 0;
  std::int32_t left_margin = 0;     // from the sheet's left edge to the carriage's
  std::int32_t top_margin = 0;      // from the sheet's top edge to the first line's top
  std::int32_t bottom_margin = 0;   // below the text area (the default text length)
  std::int32_t carriage_width = 0;  // the print line, or 0: the sheet less both left margins
  bool wraps = true;                // a character past the print line starts the next line
};

// The row of the printer geometry table for language (Undecided: dot-matrix).
const PrinterGeometry& PrinterGeometryFor(PrinterLanguage language);

class PrinterInterpreter {
 public:
  explicit PrinterInterpreter(Paper paper);

  // Interprets the next bytes of the job (a sequence may be split between calls).
  void Feed(std::string_view bytes);
  // The end of the job: a page with something printed on it is finished.
  void EndJob();
  // The pages finished since the last call, first first.
  std::vector<PrintedPage> TakeFinishedPages();

  // The sheet of the job's language (dot-matrix until it is told).
  SheetGeometry Sheet() const;
  PrinterLanguage Language() const { return language_; }

 private:
  enum class Escape { None, Start, DotCommand, DotSkip, DotTabs, PclParameters, PclData };

  void Byte(std::uint8_t byte);
  void Hold(std::uint8_t byte);
  void Settle(PrinterLanguage language);
  void Control(std::uint8_t byte);
  void Print(std::uint8_t code);
  void StartPageIfNeeded();
  void LineFeed(std::int32_t amount);
  void FinishPage();
  void ResetPitchAndSpacing();
  void SetSpacing(std::int32_t spacing);
  const PrinterGeometry& Geometry() const { return PrinterGeometryFor(language_); }
  std::int32_t Cell() const;
  std::int32_t TopMargin() const;
  std::int32_t BottomLimit() const;
  std::int32_t RightLimit() const;

  void EscapeByte(std::uint8_t byte);
  void DotEscape(std::uint8_t command);
  void DotCommandDone();
  void PclEscape(std::uint8_t byte);
  void PclParameterByte(std::uint8_t byte);
  void PclCommand(std::uint8_t final_char);

  Paper paper_;
  PrinterLanguage language_ = PrinterLanguage::Undecided;
  std::string held_;  // the job's bytes before its language is told

  // Carriage and paper.
  std::int32_t x_ = 0;
  std::int32_t line_top_ = 0;
  std::int32_t spacing_ = 0;
  bool condensed_ = false;     // dot-matrix SI
  bool elite_ = false;         // dot-matrix ESC M
  std::int32_t pcl_cell_ = 0;  // LaserJet pitch
  bool pcl_wrap_ = false;      // LaserJet end-of-line wrap
  bool page_started_ = false;
  PrintedPage page_;
  std::vector<PrintedPage> finished_;

  // An escape sequence under way.
  Escape escape_ = Escape::None;
  std::uint8_t command_ = 0;
  std::string parameters_;
  std::size_t parameters_wanted_ = 0;
  std::uint64_t bytes_to_skip_ = 0;
  std::uint8_t pcl_parameterized_ = 0;
  std::uint8_t pcl_group_ = 0;
  bool pcl_group_possible_ = false;
  std::string pcl_value_;
};

// The whole job at once: the sheet and every page the bytes make.
PageModel InterpretPrinterJob(std::string_view bytes, Paper paper);

// The sheet of paper, in units, with the dot-matrix carriage's left margin on it.
SheetGeometry SheetFor(Paper paper);

// The sheet a printer of language prints on: its own forms or the paper.
SheetGeometry SheetFor(Paper paper, PrinterLanguage language);

}  // namespace platform
