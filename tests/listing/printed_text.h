/*
 * Test support for the printed catalogue: LPT1 into memory with the run
 * stamps of 7 March 1991 9:05, and helpers that build expected printer
 * bytes from readable lines.
 */
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "listing/listing_state.h"
#include "options/options.h"
#include "options/printer_profiles.h"
#include "platform/printer/printer_destinations.h"
#include "tests/support/test_machine.h"

namespace printed_text {

inline constexpr std::uint8_t kIbmGraphics = 2;
inline constexpr std::uint8_t kNoPrinter = 3;

// Each line followed by CR LF.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The rule that heads a closing block (the totals, the directories not catalogued).
inline const std::string kRule(50, '=');

// A closing block as the IBM Graphics profile prints it: a blank line, then
// the lines condensed at 8 lines an inch, then back to pica at 6.
inline std::string CondensedBlock(std::initializer_list<std::string_view> lines) {
  return "\r\n\x0F\x1B"
         "0" +
         Lines(lines) +
         "\x12\x1B"
         "2";
}

// A file's 40-character listing line: name, extension, size 100, 09:05 03-07-91, archive.
inline std::string FileLine(std::string_view name, std::string_view ext = ".TXT") {
  std::string line(name);
  line.resize(8, ' ');
  line += ext;
  line.resize(12, ' ');
  return line + "     100 09:05 03-07-91 ...A";
}

// A directory's 40-character listing line.
inline std::string DirLine(std::string_view name) {
  std::string line(name);
  line.resize(12, ' ');
  return line + "   [dir] 09:05 03-07-91     ";
}

// The header block with the "No Printer  " profile and no FloppyName.
inline std::string PlainHeader(std::string_view page, std::string_view path, bool form_feed) {
  std::string title = " VORN 5.0 By QAX/JOV 03/07/91  09:05 Page";
  title += page;
  return (form_feed ? Lines({"\f"}) : "") +
         Lines({
             title,
             "",
             "",
             "",
             "File Attribute Key:  s = system   h = hidden   r = read-only   a = archive",
             "FileName.Ext    Size Time    Date   Attr    FileName.Ext    Size Time    Date   Attr",
             "--------.---    ---- ----    ----   ----    --------.---    ---- ----    ----   ----",
             path,
         });
}

// A fresh machine with LPT1 in memory, the default options with the given
// printer profile applied, and the run stamps of 7 March 1991 9:05.
class PrintedTest : public ::testing::Test {
 protected:
  void SetUp() override { UseProfile(kNoPrinter); }

  void UseProfile(std::uint8_t index) {
    testing_support::FreshMachine();
    printer_ = &platform::UseMemoryPrinter();
    options::SetDefaultOptions();
    options::Options.PrinterIndex = index;
    options::ApplyPrinterProfile();
    listing::Listing.DateText = "03/07/91";
    listing::Listing.TimeText = "09:05";
  }

  const std::string& Printed() const { return printer_->bytes; }
  void ClearPrinted() { printer_->bytes.clear(); }

  platform::MemoryDestination* printer_ = nullptr;
};

}  // namespace printed_text
