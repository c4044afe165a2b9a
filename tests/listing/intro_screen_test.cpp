/*
 * The intro image checked against its layout (rows and columns from 1), and
 * ShowIntroScreen on the virtual PC: where the image goes, the cursor, the key.
 */
#include "listing/intro_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/memory.h"
#include "platform/pc/video_bios.h"
#include "tests/support/key_feed.h"
#include "tests/support/screen_pictures.h"
#include "tests/support/test_machine.h"
#include "toolkit/video_detection.h"
#include "toolkit/window_stack.h"

namespace {

using listing::IntroScreen;

std::uint8_t CharAt(int row, int column) {
  return IntroScreen[((row - 1) * 80 + column - 1) * 2];
}
std::uint8_t AttrAt(int row, int column) {
  return IntroScreen[((row - 1) * 80 + column - 1) * 2 + 1];
}
std::string TextAt(int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column)
    text += static_cast<char>(CharAt(row, column));
  return text;
}

// The layout: cells filled with one character, and texts starting at a column.
struct Fill {
  int first_row, last_row, first_column, last_column;
  std::uint8_t ch;
};
struct Text {
  int row, column;
  std::string text;
};

const std::vector<Fill> kFills = {
    {2, 2, 2, 2, 0xC9},     {2, 2, 3, 77, 0xCD},    {2, 2, 78, 78, 0xBB},   {23, 23, 2, 2, 0xC8},
    {23, 23, 3, 77, 0xCD},  {23, 23, 78, 78, 0xBC}, {3, 22, 2, 2, 0xBA},    {3, 22, 78, 78, 0xBA},
    {3, 22, 4, 4, 0xDB},    {3, 22, 76, 76, 0xDB},  {3, 3, 5, 19, 0xB1},    {3, 3, 20, 21, 0xAE},
    {3, 3, 59, 60, 0xAF},   {3, 3, 61, 75, 0xB1},   {4, 4, 6, 74, 0xC4},    {5, 20, 6, 6, 0xB3},
    {5, 20, 74, 74, 0xB3},  {5, 20, 8, 8, 0xDD},    {5, 20, 72, 72, 0xDD},  {5, 5, 9, 70, 0xC4},
    {13, 13, 27, 27, 0xDA}, {13, 13, 28, 53, 0xC4}, {13, 13, 54, 54, 0xBF}, {14, 17, 27, 27, 0xB3},
    {14, 17, 54, 54, 0xB3}, {18, 18, 27, 27, 0xC0}, {18, 18, 28, 53, 0xC4}, {18, 18, 54, 54, 0xD9},
    {19, 19, 9, 27, 0xB1},  {19, 19, 54, 70, 0xB1}, {20, 20, 9, 9, 0xB1},   {20, 20, 10, 10, 0xDA},
    {20, 20, 11, 11, 0xC4}, {20, 20, 25, 25, 0xC4}, {20, 20, 26, 26, 0xBF}, {20, 20, 27, 27, 0xB1},
    {20, 20, 54, 54, 0xB1}, {20, 20, 70, 70, 0xB1}, {21, 21, 6, 74, 0xDC},  {22, 22, 6, 6, 0xE8},
    {22, 22, 7, 26, 0xB0},  {22, 22, 27, 27, 0xE8}, {22, 22, 54, 54, 0xE8}, {22, 22, 55, 73, 0xB0},
    {22, 22, 74, 74, 0xE8},
};

const std::vector<Text> kTexts = {
    {3, 22, "-"},
    {3, 36, "Vornakel"},  // centred in 23-57, the odd spare column on the right
    {3, 58, "-"},
    {6, 11, "This program was written so that I could obtain a complete"},
    {7, 11, "listing  of what was stored on any floppy or hard  disk."},
    {8, 11, "The output of the listing indicates which files belong  to"},
    {9, 11, "which subdirectories.  This program is now sized to handle"},
    {10, 11, "512  subdirectories. If you  have  any  problems/questions"},
    {11, 11, "concerning this program please forward  them to me so that"},
    {12, 11, "I can make any necessary changes/additions."},
    {20, 13, "Version 5.0"},
    {20, 55, " Apr  30, 1990 "},
    {25, 29, "Press any key to continue"},
};

// The free-text fields: the four contact lines and the label of row 22.
struct Field {
  int row, first, last;
};
const std::vector<Field> kFreeFields = {
    {14, 28, 53}, {15, 28, 53}, {16, 28, 53}, {17, 28, 53}, {22, 28, 53}};

TEST(IntroScreen, CharactersFollowTheLayout) {
  std::vector<std::string> expected(26, std::string(81, ' '));
  for (const Fill& f : kFills) {
    for (int row = f.first_row; row <= f.last_row; ++row) {
      for (int column = f.first_column; column <= f.last_column; ++column) {
        expected[row][column] = static_cast<char>(f.ch);
      }
    }
  }
  for (const Text& t : kTexts)
    expected[t.row].replace(t.column, t.text.size(), t.text);
  for (const Field& f : kFreeFields) {
    const std::string field = TextAt(f.row, f.first, f.last);
    expected[f.row].replace(f.first, field.size(), field);
  }
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(TextAt(row, 1, 80), expected[row].substr(1)) << "row " << row;
  }
}

TEST(IntroScreen, FreeFieldsAreCentredAndNameTheAuthors) {
  bool names_authors = false;
  for (const Field& f : kFreeFields) {
    const std::string field = TextAt(f.row, f.first, f.last);
    const auto first = field.find_first_not_of(' ');
    ASSERT_NE(first, std::string::npos) << "row " << f.row << " is empty";
    const auto last = field.find_last_not_of(' ');
    const std::size_t spare = field.size() - (last - first + 1);
    EXPECT_EQ(first, spare / 2) << "row " << f.row << ": \"" << field << "\"";
    for (char ch : field)
      EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "row " << f.row;
    if (field.find("QAX/JOV") != std::string::npos)
      names_authors = true;
  }
  EXPECT_TRUE(names_authors);
}

TEST(IntroScreen, AttributesFollowTheLayout) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool box_frame = row >= 13 && row <= 18 && column >= 27 && column <= 54 &&
                             (row == 13 || row == 18 || column == 27 || column == 54);
      const std::uint8_t expected = (row >= 24 || box_frame) ? 0x0F : 0x1F;
      ASSERT_EQ(AttrAt(row, column), expected) << "row " << row << ", column " << column;
    }
  }
}

bool SegmentHoldsImage(std::uint16_t segment) {
  return std::memcmp(platform::HostPointer({0, segment}, listing::kIntroScreenBytes),
                     IntroScreen.data(), listing::kIntroScreenBytes) == 0;
}

TEST(ShowIntroScreen, CopiesTheImageToTheControllersSegment) {
  struct Case {
    std::uint16_t port, segment, other_segment;
  };
  const Case cases[] = {{0x3D4, 0xB800, 0xB000}, {0x3B4, 0xB000, 0xB800}, {0x3D0, 0xB000, 0xB800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    testing_support::FreshMachine();
    platform::PokeWord(platform::kBiosDataSegment, platform::kBiosControllerPort, c.port);
    testing_support::FeedKeys(" ");

    listing::ShowIntroScreen();

    EXPECT_TRUE(SegmentHoldsImage(c.segment));
    EXPECT_FALSE(SegmentHoldsImage(c.other_segment));
  }
}

// Under a multitasker whose shadow buffer is what the screen shows, the
// image goes there (written to B800h, as designed, it was never seen).
TEST(ShowIntroScreen, GoesToTheShadowBufferTheToolkitFound) {
  for (const bool shadow : {false, true}) {
    SCOPED_TRACE(shadow ? "shadow buffer" : "none");
    platform::MachineConfig config;
    config.shadow_buffer = shadow;
    testing_support::FreshMachine(config);
    toolkit::InitVideo();
    toolkit::InitWindows(0x1F, true);
    testing_support::FeedKeys(" ");

    listing::ShowIntroScreen();

    EXPECT_EQ(SegmentHoldsImage(0xA000), shadow);
    EXPECT_EQ(SegmentHoldsImage(0xB800), !shadow);
  }
}

TEST(ShowIntroScreen, ParksTheCursorInTheBandAndWaitsForAKey) {
  testing_support::FreshMachine();
  auto& keys = testing_support::FeedKeys(" ");

  listing::ShowIntroScreen();

  // The BIOS cursor of page 0: row 21, column 44 counted from 1.
  const std::uint16_t position =
      platform::PeekWord(platform::kBiosDataSegment, platform::kBiosCursorPositions);
  EXPECT_EQ(position, platform::MakeWord(20, 43));
  ASSERT_EQ(keys.Pictures().size(), 1u);
  EXPECT_EQ(keys.Pictures()[0].Line(25), std::string(28, ' ') + "Press any key to continue");
}

TEST(ShowIntroScreen, AnExtendedKeyIsReadWhole) {
  testing_support::FreshMachine();
  testing_support::FeedKeys("{F1}x");

  listing::ShowIntroScreen();

  EXPECT_EQ(platform::ReadKey(), 'x');
}

}  // namespace
