/*
 * The one ISO 8601 formatter: from packed DOS date-times and host times.
 */
#include "platform/text/date_text.h"

#include <gtest/gtest.h>

namespace {

using platform::DosDateTimeParts;
using platform::IsoDate;
using platform::IsoDateTime;
using platform::UtcDateTimeParts;

constexpr std::uint32_t Packed(unsigned year, unsigned month, unsigned day, unsigned hour,
                               unsigned minute, unsigned second) {
  return ((year - 1980) << 9 | month << 5 | day) << 16 | (hour << 11 | minute << 5 | second / 2);
}

TEST(DateText, PackedDosDateTimes) {
  struct Case {
    std::uint32_t packed;
    const char* text;
  };
  const Case cases[] = {
      {Packed(1991, 3, 7, 9, 5, 58), "1991-03-07T09:05:58"},
      {Packed(2107, 12, 31, 23, 59, 58), "2107-12-31T23:59:58"},
      // Fields out of range stay as they are: the record shows what the disk holds.
      {0, "1980-00-00T00:00:00"},
      {0xFFFFFFFF, "2107-15-31T31:63:62"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsoDateTime(DosDateTimeParts(c.packed)), c.text);
  EXPECT_EQ(IsoDate(DosDateTimeParts(Packed(1991, 3, 7, 9, 5, 58))), "1991-03-07");
}

TEST(DateText, HostTimesKeepEveryDigitOfTheYear) {
  EXPECT_EQ(IsoDateTime(UtcDateTimeParts(0)), "1970-01-01T00:00:00");
  EXPECT_EQ(IsoDateTime(UtcDateTimeParts(700000000)), "1992-03-07T20:26:40");
  EXPECT_EQ(IsoDateTime(UtcDateTimeParts(253402300800)), "10000-01-01T00:00:00");
  EXPECT_EQ(IsoDate(UtcDateTimeParts(253402300800)), "10000-01-01");
}

}  // namespace
