/*
 * Feeds scripted keys to the program and keeps a picture of the text screen from each read that
 * waits for a key. FeedPicturingKeys puts the feed on the machine as its keyboard; NextKey then
 * copies the screen with TakePicture before it answers, and the picture's own methods look up
 * cells, rows and texts in that copy. PictureEveryWrite serves states without a key wait: it puts
 * a picturing display and a clock on the machine instead.
 */
#include "tests/support/screen_keys.h"

#include <memory>

#include <gtest/gtest.h>

#include "platform/key_script.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/program_end.h"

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
  // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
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

PicturingKeys::PicturingKeys(std::string_view script) {
  platform::KeyScript parsed = platform::ParseKeyScript(script);
  // A bad script marks the test as failed but does not stop it; the feed goes on with the keys
  // that the parser returned.
  EXPECT_EQ(parsed.error, "") << "key script: " << script;
  keys_ = std::move(parsed.keys);
}

std::optional<platform::PcKey> PicturingKeys::NextKey(bool wait) {
  // Keys are typed only while the program waits, so that each picture shows
  // the screen the key answers.
  if (!wait)
    return std::nullopt;
  // Taken before the check for keys left, so the screen at which the script ran out is pictured
  // too.
  pictures_.push_back(TakePicture());
  if (next_ < keys_.size())
    return keys_[next_++];
  platform::HaltWithMessage(2, "key script ran out");
}

PicturingKeys& FeedPicturingKeys(std::string_view script) {
  auto feed = std::make_unique<PicturingKeys>(script);
  // Taken before the move, which hands over the pointer and leaves the object where it is. The
  // machine owns the feed, so the reference holds only until its keyboard is replaced.
  PicturingKeys& result = *feed;
  platform::machine.keys = std::move(feed);
  return result;
}

PicturingDisplay& PictureEveryWrite(std::time_t now) {
  auto display = std::make_unique<PicturingDisplay>();
  PicturingDisplay& result = *display;
  platform::machine.display = std::move(display);
  platform::machine.clock = std::make_unique<HurriedClock>(now);
  return result;
}

}  // namespace testing_support
