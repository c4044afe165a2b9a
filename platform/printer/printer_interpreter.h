/*
 * The printer on LPT1 as an interpreter of its byte stream: the codes of the
 * four printer profiles (Epson FX and IBM Graphics escape codes, HP PCL, and
 * plain text) turned into pages of characters on the pitch grid. A pure
 * function of the bytes: the same job always makes the same pages.
 *
 * The job's first escape sequence, printable character, line feed or form
 * feed settles the printer's language: an ESC followed by E, &, (, ), * or %
 * makes it a LaserJet (cut sheets with the printer's margins, text beyond the
 * right edge clipped), anything else a dot-matrix printer (an 8-inch carriage
 * on fanfold sheets, a character past the right margin starting the next
 * line). Both start at 10 characters per inch and 6 lines per inch.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer/page_model.h"
#include "platform/printer/printer_output.h"

namespace platform {

enum class PrinterLanguage { Undecided, DotMatrix, LaserJet };

class PrinterInterpreter {
 public:
  explicit PrinterInterpreter(Paper paper);

  // Interprets the next bytes of the job (a sequence may be split between calls).
  void Feed(std::string_view bytes);
  // The end of the job: a page with something printed on it is finished.
  void EndJob();
  // The pages finished since the last call, first first.
  std::vector<PrintedPage> TakeFinishedPages();

  const SheetGeometry& Sheet() const { return sheet_; }
  PrinterLanguage Language() const { return language_; }

 private:
  enum class Escape { None, Start, DotCommand, DotSkip, DotTabs, PclParameters, PclData };

  void Byte(std::uint8_t byte);
  void Settle(PrinterLanguage language);
  void Control(std::uint8_t byte);
  void Print(std::uint8_t code);
  void StartPageIfNeeded();
  void LineFeed(std::int32_t amount);
  void FinishPage();
  void ResetPitchAndSpacing();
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

  SheetGeometry sheet_;
  PrinterLanguage language_ = PrinterLanguage::Undecided;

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

// The sheet of paper, in units, with the carriage's left margin on it.
SheetGeometry SheetFor(Paper paper);

}  // namespace platform
