/*
 * Test support: pictures of the screen, and a display that pictures the
 * screen at every refresh, with a clock that lets each screen write refresh
 * it, for states the program passes through without waiting for a key.
 * Screen positions count from 1; the pictures are of a text page (80 x 25).
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/backends.h"
#include "platform/pc/screen_refresh.h"

namespace testing_support {

// The text screen as it stood at one moment: 2000 character and attribute
// pairs.
struct ScreenPicture {
  std::vector<std::uint8_t> cells;  // 4000 bytes, as in video memory
  std::uint16_t segment = 0xB800;
  std::uint16_t cursor_type = 0;  // the BIOS cursor type word; bit 13 hides the cursor

  // The character and attribute at (row, column).
  std::uint8_t Char(int row, int column) const;
  std::uint8_t Attr(int row, int column) const;
  // The characters of row from first to last column, as code page 437 bytes.
  std::string Text(int row, int first = 1, int last = 80) const;
  // The row's characters with trailing blanks removed.
  std::string Line(int row) const;
  // True when the text appears anywhere on the screen.
  bool Shows(std::string_view text) const;
};

// The screen at segment (B800h colour, B000h monochrome) now.
ScreenPicture TakePicture(std::uint16_t segment = 0xB800);

// A display that keeps a picture of the screen at every refresh.
class PicturingDisplay : public platform::DisplayBackend {
 public:
  void Refresh() override { pictures_.push_back(TakePicture()); }
  const std::vector<ScreenPicture>& Pictures() const { return pictures_; }

 private:
  std::vector<ScreenPicture> pictures_;
};

// A clock standing at now whose milliseconds run on by the refresh interval
// at every look, so that every screen write refreshes the display.
class HurriedClock : public platform::ClockBackend {
 public:
  explicit HurriedClock(std::time_t now) : now_(now) {}
  std::time_t Now() override { return now_; }
  std::uint64_t MonotonicMs() override { return elapsed_ms_ += platform::kRefreshIntervalMs; }
  void Sleep(std::uint32_t delay_ms) override { elapsed_ms_ += delay_ms; }

 private:
  std::time_t now_;
  std::uint64_t elapsed_ms_ = 0;
};

// Puts a PicturingDisplay and a HurriedClock at now on the machine and
// returns the display.
PicturingDisplay& PictureEveryWrite(std::time_t now);

}  // namespace testing_support
