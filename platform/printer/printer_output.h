/*
 * What LPT1's bytes become on the host: raw bytes, or the pages a printer
 * would make of them rendered as PDF or text, on letter or A4 sheets.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class PrinterFormat { Raw, Pdf, Text };
enum class Paper { Letter, A4 };

// LPT1's settings. The start directory and the display kind are the PC's
// (PcConfig).
struct PrinterConfig {
  std::string printer;  // --printer DEST; empty: LPT1.PRN in the start directory
  // --printer-format; unset: what the name of DEST suggests.
  std::optional<PrinterFormat> printer_format;
  // --paper; unset: the locale's.
  std::optional<Paper> paper;
};

// The format a destination's name suggests: "|COMMAND" raw, a name ending in
// ".pdf" PDF and ".txt" text (any case), anything else raw.
PrinterFormat FormatForDestination(std::string_view destination);

// The paper a locale name (LC_PAPER, LANG: "de_DE.UTF-8") suggests: letter in
// the countries that use it and for C or POSIX, A4 elsewhere.
Paper PaperForLocale(std::string_view locale_name);

// The paper of the environment: LC_ALL, then LC_PAPER, then LANG.
Paper PaperFromEnvironment();

}  // namespace platform
