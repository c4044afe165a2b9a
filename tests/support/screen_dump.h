/*
 * Readable dumps of text video memory for tests: the characters of a
 * rectangle as lines of UTF-8 (code page 437 glyphs, as a PC shows them) and
 * its attributes as lines of hex digits, so that a failing comparison reads
 * like the screen. Rows and columns count from 1; the surface is the display
 * page the BIOS shows unless a segment is given.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace testing_support {

struct ScreenArea {
  int top = 1;
  int left = 1;
  int height = 25;
  int width = 80;
};

// The segment of the display page the BIOS shows (mode, active page, shadow buffer).
std::uint16_t DisplayedSegment();

// The character byte and attribute byte of the cell at (row, column).
std::uint8_t CellChar(int row, int column, std::optional<std::uint16_t> segment = {});
std::uint8_t CellAttr(int row, int column, std::optional<std::uint16_t> segment = {});

// The characters of area as UTF-8 lines, each ending in '\n'.
std::string ScreenText(const ScreenArea& area, std::optional<std::uint16_t> segment = {});

// One row's characters from column left, width cells, as UTF-8 without a line end.
std::string RowText(int row, int left, int width, std::optional<std::uint16_t> segment = {});

// The attributes of area as lines of two hex digits per cell, cells separated
// by a blank, each line ending in '\n'.
std::string ScreenAttrs(const ScreenArea& area, std::optional<std::uint16_t> segment = {});

// The attributes of area as one letter per cell from legend; attributes
// missing from the legend show as '?'.
std::string ScreenAttrLetters(const ScreenArea& area, const std::map<std::uint8_t, char>& legend,
                              std::optional<std::uint16_t> segment = {});

}  // namespace testing_support
