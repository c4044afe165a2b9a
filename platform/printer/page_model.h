/*
 * The pages a printer makes of LPT1's bytes: characters on the cells of the
 * pitch grid, line by line, sheet by sheet. Positions are in units of
 * 1/21600 inch, which hold every pitch and line spacing the printers use
 * exactly (10, 12, 16.67 and 17.14 characters per inch; n/216, n/72, 1/6,
 * 1/8 inch). x counts from the carriage's left margin, a line's top from the
 * sheet's top edge. Every character's cell lies on its sheet.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

inline constexpr std::int32_t kUnitsPerInch = 21600;

// One character as printed: its code page 437 code, the left edge of its
// cell, the cell's width (the pitch it was printed at) and its height (the
// line spacing it was printed at, down from its line's top).
struct PrintedChar {
  std::uint8_t code = 0;
  std::int32_t x = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const PrintedChar&, const PrintedChar&) = default;
};

// One line the paper was fed to, with what was printed on it, in the order
// printed (a carriage return without a line feed prints over it).
struct PrintedLine {
  std::int32_t top = 0;
  std::vector<PrintedChar> chars;
};

// One sheet: every line fed on it, top first.
struct PrintedPage {
  std::vector<PrintedLine> lines;
};

// The sheet and where the carriage's left margin lies on it.
struct SheetGeometry {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t left_margin = 0;
};

struct PageModel {
  SheetGeometry sheet;
  std::vector<PrintedPage> pages;
};

}  // namespace platform
