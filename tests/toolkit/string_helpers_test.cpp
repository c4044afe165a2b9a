// The string helpers: number texts, case, appending to a limit, replacing,
// substrings, padding, and the byte moves and fills under them.
#include "toolkit/string_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace toolkit {
namespace {

TEST(IntToText, PadsOnTheLeftAndNeverCuts) {
  EXPECT_EQ(IntToText(5, 2), " 5");
  EXPECT_EQ(IntToText(123, 2), "123");
  EXPECT_EQ(IntToText(-7, 3), " -7");
  EXPECT_EQ(IntToText(0, 8), "       0");
  EXPECT_EQ(IntToText(2147483647, 8), "2147483647");
  EXPECT_EQ(IntToText(-2147483647 - 1, 0), "-2147483648");
  EXPECT_EQ(IntToText(-45, 8), "     -45");
  EXPECT_EQ(IntToText(9, -3), "9");
  EXPECT_EQ(IntToText(0, 0), "0");
  EXPECT_EQ(IntToText(32767, 8), "   32767");
  EXPECT_EQ(IntToText(65535, 2), "65535");
  EXPECT_EQ(IntToText(-32768, 3), "-32768");
  const String widest = IntToText(12, 300);  // as wide as a string holds, the digits kept
  EXPECT_EQ(widest.Length(), 255u);
  EXPECT_EQ(widest.View().substr(253), "12");
}

// Appending in place gives what storing the concatenation with IntToText
// would keep, cut at the destination's capacity.
TEST(IntToText, AppendedInPlaceAsConcatenated) {
  const std::int32_t values[] = {0, 5, -7, 99, 100, 32767, 65535, 99'999'999, 2147483647,
                                 -2147483647 - 1};
  const std::int16_t widths[] = {-3, 0, 2, 4, 8, 11, 300};
  const char* befores[] = {"", "abc", "abcdef"};
  for (const std::int32_t value : values) {
    for (const std::int16_t width : widths) {
      for (const char* before : befores) {
        BoundedString<8> appended(before);
        AppendIntText(appended, value, width);
        const BoundedString<8> concatenated = BoundedString<8>(before) + IntToText(value, width);
        EXPECT_EQ(appended, concatenated) << value << " width " << width << " after " << before;
      }
    }
  }
}

TEST(IntToText, TwoDigitsAsTheGeneralForm) {
  for (std::uint8_t value = 0; value < 100; ++value) {
    for (const char* before : {"", "abcd"}) {
      BoundedString<5> two(before);
      BoundedString<5> general(before);
      AppendTwoDigitText(two, value);
      AppendIntText(general, value, 2);
      EXPECT_EQ(two, general) << int(value) << " after " << before;
    }
  }
  BoundedString<5> text;
  AppendTwoDigitText(text, 9);
  AppendTwoDigitText(text, 31);
  EXPECT_EQ(text, " 931");
}

TEST(CaseConversion, TouchesOnlyAsciiLetters) {
  BoundedString<20> name("README.TXT");
  LowerCase(name);
  EXPECT_EQ(name, "readme.txt");
  BoundedString<20> mixed("Ab1-\x8E\x84z[");
  UpperCase(mixed);
  EXPECT_EQ(mixed, "AB1-\x8E\x84Z[");
  LowerCase(mixed);
  EXPECT_EQ(mixed, "ab1-\x8E\x84z[");
}

TEST(AppendLimited, StopsAtTheLimit) {
  BoundedString<50> dest(std::string(48, 'x'));
  AppendLimited(dest, "abc", 50);
  EXPECT_EQ(dest.Length(), 50u);
  EXPECT_EQ(dest.View().substr(48), "ab");
  AppendLimited(dest, "abc", 50);
  EXPECT_EQ(dest.Length(), 50u);
  BoundedString<50> empty;
  AppendLimited(empty, "", 50);
  EXPECT_TRUE(empty.Empty());
}

TEST(ReplaceChar, CountsAndStartsAsAsked) {
  struct Case {
    std::uint8_t start, count;
    const char* expected;
  };
  for (const Case& c : {Case{1, 255, "09:05"}, Case{1, 1, "09: 5"}, Case{3, 255, " 9:05"},
                        Case{0, 255, "09:05"}, Case{9, 255, " 9: 5"}, Case{1, 0, " 9: 5"}}) {
    BoundedString<8> text(" 9: 5");
    ReplaceChar(text, ' ', '0', c.start, c.count);
    EXPECT_EQ(text, c.expected) << "start " << int(c.start) << " count " << int(c.count);
  }
}

TEST(CopyText, TakesWhatIsThere) {
  EXPECT_EQ(CopyText("ABCDEFGH", 7, 5), "GH");
  EXPECT_EQ(CopyText("ABC", 4, 1), "");
  EXPECT_EQ(CopyText("ABC", 0, 2), "AB");
  EXPECT_EQ(CopyText(std::string(40, 'L'), 1, 36).Length(), 36u);
  EXPECT_EQ(CopyTextView("ABCDEFGH", 7, 5), "GH");
  EXPECT_EQ(CopyTextView("ABC", 4, 1), "");
  EXPECT_EQ(CopyTextView("ABC", 0, 2), "AB");
  EXPECT_EQ(CopyTextView("ABCDEFGH", 1, 0), "");
}

TEST(Padding, FillsButNeverShortens) {
  EXPECT_EQ(PadRight("AB", 5), "AB   ");
  EXPECT_EQ(PadRight("ABCDEF", 3), "ABCDEF");
  EXPECT_EQ(PadLeft("AB", 5), "   AB");
  EXPECT_EQ(PadRight(std::string(30, 'a'), 40), std::string(30, 'a') + std::string(10, ' '));
  struct Case {
    const char* text;
    std::uint8_t width;
    const char* padded;  // in a string of capacity 6
  };
  for (const Case& c : {Case{"AB", 5, "AB   "}, Case{"ABCDEF", 3, "ABCDEF"}, Case{"AB", 9, "AB    "},
                        Case{"", 2, "  "}, Case{"AB", 0, "AB"}}) {
    BoundedString<6> text(c.text);
    PadRightInPlace(text, c.width);
    EXPECT_EQ(text, c.padded) << c.text << " to " << int(c.width);
  }
}

TEST(MoveAndFill, AgreeWithPlainCopiesAtEveryAlignment) {
  char source[64];
  for (int i = 0; i < 64; ++i)
    source[i] = static_cast<char>('A' + i % 26);
  for (std::size_t offset = 0; offset < 2; ++offset) {
    for (std::size_t count = 0; count < 40; ++count) {
      char moved[64] = {};
      char filled[64] = {};
      MoveBytes(source, moved + offset, count);
      FillBytes(filled + offset, count, '*');
      EXPECT_EQ(std::string(moved + offset, count), std::string(source, count));
      EXPECT_EQ(std::string(filled + offset, count), std::string(count, '*'));
      EXPECT_EQ(moved[offset + count], 0) << "wrote past the count";
      EXPECT_EQ(filled[offset + count], 0) << "wrote past the count";
    }
  }
}

}  // namespace
}  // namespace toolkit
