/*
 * Pages as text. A character's column is its cell's left edge over its width,
 * so a line printed at one pitch comes out exactly as its cells.
 */
#include "platform/printer/text_writer.h"

#include <vector>

#include "platform/text/cp437.h"

namespace platform {

namespace {

std::string LineAsText(const PrintedLine& line) {
  std::vector<char32_t> cells;
  for (const PrintedChar& ch : line.chars) {
    const auto column = static_cast<std::size_t>(ch.width > 0 ? ch.x / ch.width : 0);
    if (cells.size() <= column)
      cells.resize(column + 1, U' ');
    cells[column] = Cp437ToUnicode(ch.code);  // a later character prints over
  }
  std::string text;
  for (const char32_t cell : cells)
    AppendUtf8(text, cell);
  return text;
}

}  // namespace

std::string PageAsText(const PrintedPage& page) {
  std::size_t used = page.lines.size();
  while (used > 0 && page.lines[used - 1].chars.empty())
    --used;
  std::string text;
  for (std::size_t i = 0; i < used; ++i) {
    text += LineAsText(page.lines[i]);
    text += '\n';
  }
  return text;
}

std::string PagesAsText(const PageModel& model) {
  std::string text;
  for (std::size_t i = 0; i < model.pages.size(); ++i) {
    if (i > 0)
      text += '\f';
    text += PageAsText(model.pages[i]);
  }
  return text;
}

}  // namespace platform
