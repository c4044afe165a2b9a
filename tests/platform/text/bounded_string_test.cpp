/*
 * Bounded strings: cutting to the capacity, appending, byte order comparison.
 */
#include "platform/text/bounded_string.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(BoundedString, AssignmentKeepsTheFirstCharacters) {
  BoundedString<5> text("ABCDEFG");
  EXPECT_EQ(text, "ABCDE");
  BoundedString<79> path(std::string(100, 'p'));
  EXPECT_EQ(path.Length(), 79u);
  BoundedString<3> from_longer = BoundedString<10>("WXYZ");
  EXPECT_EQ(from_longer, "WXY");
}

TEST(BoundedString, ComparesUnsignedBytesPrefixFirst) {
  EXPECT_LT(BoundedString<10>("A"), BoundedString<10>("A.TXT"));
  EXPECT_LT(BoundedString<10>("A.TXT"), BoundedString<10>("AB"));
  EXPECT_LT(BoundedString<10>("Z"), BoundedString<10>("\x80"));  // 80h above 'Z'
  EXPECT_LT(BoundedString<10>("Z"), BoundedString<10>("a"));     // no case folding
  EXPECT_LT(BoundedString<67>("C:\\A\\X"), BoundedString<67>("C:\\A_1"));
  EXPECT_GT(BoundedString<67>("C:\\A\\X"), BoundedString<67>("C:\\AB"));
  EXPECT_EQ(BoundedString<4>("ab"), BoundedString<9>("ab"));
}

TEST(BoundedString, ConcatenationYieldsARunTimeString) {
  BoundedString<10> date = BoundedString<2>("03") + "/" + BoundedString<2>("07") + "/" + "91";
  EXPECT_EQ(date, "03/07/91");
  String long_text = String(std::string(250, 'x')) + "0123456789";
  EXPECT_EQ(long_text.Length(), 255u);
}

}  // namespace
}  // namespace platform
