/*
 * Screen dumps over the virtual PC's video memory, read through the BIOS
 * data area's mode, columns, page length and active page.
 */
#include "tests/support/screen_dump.h"

#include <cstdio>

#include "platform/machine/machine.h"
#include "platform/pc/memory.h"
#include "platform/text/cp437.h"

namespace testing_support {

namespace {

using platform::kBiosDataSegment;

int Columns() {
  const int columns = platform::PeekWord(kBiosDataSegment, platform::kBiosColumns);
  return columns == 0 ? 80 : columns;
}

std::uint16_t Segment(std::optional<std::uint16_t> segment) {
  return segment ? *segment : DisplayedSegment();
}

std::uint16_t CellOffset(int row, int column) {
  return static_cast<std::uint16_t>(((row - 1) * Columns() + (column - 1)) * 2);
}

}  // namespace

std::uint16_t DisplayedSegment() {
  std::uint16_t base = platform::PeekByte(kBiosDataSegment, platform::kBiosVideoMode) == 7
                           ? platform::kMonoVideoSegment
                           : platform::kColourVideoSegment;
  if (platform::machine.config.shadow_buffer)
    base = platform::kShadowBufferSegment;
  const std::uint16_t page = platform::PeekByte(kBiosDataSegment, platform::kBiosActivePage);
  const std::uint16_t page_bytes = platform::PeekWord(kBiosDataSegment, platform::kBiosPageLength);
  return static_cast<std::uint16_t>(base + page * (page_bytes / 16));
}

std::uint8_t CellChar(int row, int column, std::optional<std::uint16_t> segment) {
  return platform::PeekByte(Segment(segment), CellOffset(row, column));
}

std::uint8_t CellAttr(int row, int column, std::optional<std::uint16_t> segment) {
  return platform::PeekByte(Segment(segment),
                            static_cast<std::uint16_t>(CellOffset(row, column) + 1));
}

std::string RowText(int row, int left, int width, std::optional<std::uint16_t> segment) {
  std::string line;
  for (int column = left; column < left + width; ++column) {
    platform::AppendUtf8(line, platform::Cp437ToUnicode(CellChar(row, column, segment)));
  }
  return line;
}

std::string ScreenText(const ScreenArea& area, std::optional<std::uint16_t> segment) {
  std::string text;
  for (int row = area.top; row < area.top + area.height; ++row) {
    text += RowText(row, area.left, area.width, segment);
    text += '\n';
  }
  return text;
}

std::string ScreenAttrs(const ScreenArea& area, std::optional<std::uint16_t> segment) {
  std::string text;
  for (int row = area.top; row < area.top + area.height; ++row) {
    for (int column = area.left; column < area.left + area.width; ++column) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", CellAttr(row, column, segment));
      if (column != area.left)
        text += ' ';
      text += hex;
    }
    text += '\n';
  }
  return text;
}

std::string ScreenAttrLetters(const ScreenArea& area, const std::map<std::uint8_t, char>& legend,
                              std::optional<std::uint16_t> segment) {
  std::string text;
  for (int row = area.top; row < area.top + area.height; ++row) {
    for (int column = area.left; column < area.left + area.width; ++column) {
      const auto found = legend.find(CellAttr(row, column, segment));
      text += found == legend.end() ? '?' : found->second;
    }
    text += '\n';
  }
  return text;
}

}  // namespace testing_support
