// Screen pictures and the picturing display for tests.
#include "tests/support/screen_pictures.h"

#include <memory>

#include "platform/machine/machine.h"
#include "platform/pc/memory.h"

namespace testing_support {

std::uint8_t ScreenPicture::Char(int row, int column) const {
  return cells[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)];
}

std::uint8_t ScreenPicture::Attr(int row, int column) const {
  return cells[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
}

std::string ScreenPicture::Text(int row, int first, int last) const {
  std::string text;
  for (int column = first; column <= last; ++column)
    text += static_cast<char>(Char(row, column));
  return text;
}

std::string ScreenPicture::Line(int row) const {
  std::string text = Text(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool ScreenPicture::Shows(std::string_view text) const {
  for (int row = 1; row <= 25; ++row) {
    if (Text(row).find(text) != std::string::npos)
      return true;
  }
  return false;
}

ScreenPicture TakePicture(std::uint16_t segment) {
  ScreenPicture picture;
  picture.segment = segment;
  const std::uint8_t* cells = platform::HostPointer({0, segment}, 4000);
  picture.cells.assign(cells, cells + 4000);
  picture.cursor_type = platform::PeekWord(platform::kBiosDataSegment, platform::kBiosCursorType);
  return picture;
}

PicturingDisplay& PictureEveryWrite(std::time_t now) {
  auto display = std::make_unique<PicturingDisplay>();
  PicturingDisplay& result = *display;
  platform::pc_state.display = std::move(display);
  platform::pc_state.clock = std::make_unique<HurriedClock>(now);
  return result;
}

}  // namespace testing_support
