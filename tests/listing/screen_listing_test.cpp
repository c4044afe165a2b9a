/*
 * ShowListing in the full-screen listing window on the virtual PC: where the
 * entries stand on each screen page, when the pause comes, the title on the
 * frame. Screen rows and columns count from 1 (window row r is screen row r+1).
 */
#include "listing/screen_listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "listing/listing_state.h"
#include "options/options.h"
#include "platform/machine/machine.h"
#include "tests/support/key_feed.h"
#include "tests/support/screen_pictures.h"
#include "tests/support/test_machine.h"
#include "toolkit/video_detection.h"
#include "toolkit/window_stack.h"

namespace {

using listing::Listing;
using options::Options;
using testing_support::ScreenPicture;

constexpr int kPerPage = 38;
const std::string kPrompt = "<< Press Any Key To Continue >>";

// Entry i: 36 characters that name it, then the four attribute flags.
std::string EntryText(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "E%03d", i);
  std::string text = name;
  text.resize(36, '-');
  return text;
}

class ScreenListing : public ::testing::Test {
 protected:
  // The listing window as the run loop opens it, over a fresh screen;
  // frame_attr differs from the text attribute to show which one a cell has.
  void OpenListingWindow(std::uint16_t frame_attr = 0x1F) {
    testing_support::FreshMachine();
    toolkit::InitVideo();
    toolkit::InitWindows(0x1F, true);
    toolkit::OpenWindow(1, 1, 25, 80, 0x1F, frame_attr, 3, 26);
  }

  void FillEntries(int count) {
    Listing.FileCount = static_cast<std::uint16_t>(count);
    for (int i = 1; i <= count; ++i)
      Listing.FileLines[i] = EntryText(i) + "RHSA";
  }

  void SetPrinting(bool print, bool prompts) {
    Options.Print = print;
    Options.PromptsDuringPrint = prompts;
  }
};

// Checks that screen page `page` (from 0) of count entries fills the listing
// area of picture, and nothing else stands there.
void ExpectPage(const ScreenPicture& picture, int page, int count) {
  for (int k = 0; k < kPerPage; ++k) {
    const int i = page * kPerPage + k + 1;
    const int row = 3 + k % 19;
    const int column = k < 19 ? 3 : 42;
    const std::string expected = i <= count ? EntryText(i) : std::string(36, ' ');
    EXPECT_EQ(picture.Text(row, column, column + 36), expected + " ")
        << "page " << page << ", row " << row << ", column " << column;
  }
}

TEST_F(ScreenListing, FillsPagesColumnByColumnAndPausesAsTheOptionsSay) {
  struct Case {
    int count;
    bool print, prompts;
    int pauses;
  };
  const Case cases[] = {
      {19, false, false, 1}, {20, false, false, 1}, {38, false, false, 1}, {39, false, false, 2},
      {77, false, true, 3},  {39, true, true, 2},   {39, true, false, 0},  {0, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + (c.print ? ", print" : "") +
                 (c.prompts ? ", prompts" : ""));
    OpenListingWindow();
    SetPrinting(c.print, c.prompts);
    FillEntries(c.count);
    auto& keys = testing_support::FeedKeys(std::string(static_cast<std::size_t>(c.pauses), ' '));

    listing::ShowListing("C:\\UTIL");

    ASSERT_EQ(keys.Pictures().size(), static_cast<std::size_t>(c.pauses));
    for (int p = 0; p < c.pauses; ++p) {
      const ScreenPicture& picture = keys.Pictures()[static_cast<std::size_t>(p)];
      ExpectPage(picture, p, c.count);
      EXPECT_EQ(picture.Text(23, 2, 79), std::string(23, ' ') + kPrompt + std::string(24, ' '));
      EXPECT_EQ(picture.Text(1, 3, 13), "[ C:\\UTIL ]");
    }
    const ScreenPicture after = testing_support::TakePicture();
    const int last_page = c.count == 0 ? 0 : (c.count - 1) / kPerPage;
    ExpectPage(after, last_page, c.count);
    EXPECT_EQ(after.Text(23, 2, 79), std::string(78, ' '));
    for (int column = 2; column <= 79; ++column)
      ASSERT_EQ(after.Attr(23, column), 0x1F);
  }
}

TEST_F(ScreenListing, EntriesAreInTheTextAttribute) {
  OpenListingWindow(0x1E);
  SetPrinting(true, false);
  FillEntries(20);
  listing::ShowListing("\\");
  const ScreenPicture screen = testing_support::TakePicture();
  EXPECT_EQ(screen.Attr(3, 3), 0x1F);
  EXPECT_EQ(screen.Attr(3, 38), 0x1F);
  EXPECT_EQ(screen.Attr(3, 42), 0x1F);
}

TEST_F(ScreenListing, AnExtendedKeyAtThePauseIsReadWhole) {
  OpenListingWindow();
  SetPrinting(false, false);
  FillEntries(39);
  auto& keys = testing_support::FeedKeys("{F1}x");

  listing::ShowListing("\\");

  // Two waits for two keys: the F1 key's scan code did not serve as the second
  // key.
  EXPECT_EQ(keys.Pictures().size(), 2u);
  EXPECT_EQ(keys.KeysLeft(), 0u);
  EXPECT_FALSE(platform::pc_state.keyboard.scan_code_pending);
}

TEST_F(ScreenListing, TitleReplacesTheLastOneAndIsCutToTheFrame) {
  OpenListingWindow(0x1E);
  SetPrinting(true, false);
  FillEntries(1);

  listing::ShowListing("C:\\A\\RATHER\\LONG\\PATH");
  listing::ShowListing("C:\\UTIL");
  ScreenPicture screen = testing_support::TakePicture();
  EXPECT_EQ(screen.Char(1, 1), 0xC9);
  EXPECT_EQ(screen.Char(1, 2), 0xCD);
  EXPECT_EQ(screen.Text(1, 3, 13), "[ C:\\UTIL ]");
  EXPECT_EQ(screen.Text(1, 14, 79), std::string(66, '\xCD'));
  EXPECT_EQ(screen.Char(1, 80), 0xBB);
  for (int column = 3; column <= 13; ++column)
    EXPECT_EQ(screen.Attr(1, column), 0x1E);

  const std::string long_path = "C:\\" + std::string(76, 'D');  // 79 characters
  listing::ShowListing(long_path);
  screen = testing_support::TakePicture();
  EXPECT_EQ(screen.Text(1, 3, 78), ("[ " + long_path).substr(0, 76));
  EXPECT_EQ(screen.Char(1, 79), 0xCD);
  EXPECT_EQ(screen.Char(1, 80), 0xBB);
}

}  // namespace
