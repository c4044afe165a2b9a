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
  BoundedString<40> line(std::string(40, 'L'));
  line = BoundedString<12>("AB.C");
  EXPECT_EQ(line, "AB.C");
  line = BoundedString<50>(std::string(45, 'M'));
  EXPECT_EQ(line, std::string(40, 'M'));
  BoundedString<79> from_run_time_string = String(std::string(100, 'r'));
  EXPECT_EQ(from_run_time_string, std::string(79, 'r'));
}

TEST(BoundedString, AssignsAndAppendsItsOwnTextAndStopsAtTheCapacity) {
  BoundedString<8> text("ABCDEFGH");
  text = text.View().substr(2);
  EXPECT_EQ(text, "CDEFGH");
  text.Append(text.View());
  EXPECT_EQ(text, "CDEFGHCD");
  text.Append('!');
  text.Append("?");
  EXPECT_EQ(text, "CDEFGHCD");
  text.Assign(std::string_view());
  text.Append('x');
  EXPECT_EQ(text, "x");
  // The same at compile time.
  static_assert([] {
    BoundedString<4> folded("WXYZ");
    folded = folded.View().substr(1);
    folded.Append("..");
    folded.Append('!');
    return folded == "XYZ.";
  }());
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
