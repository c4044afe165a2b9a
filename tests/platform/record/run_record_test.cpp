/*
 * The record's shared texts.
 */
#include "platform/record/run_record.h"

#include <gtest/gtest.h>

namespace {

TEST(RunRecordText, SerialAndDateTime) {
  EXPECT_EQ(platform::SerialText(0x1A2B3C4D), "1A2B-3C4D");
  EXPECT_EQ(platform::SerialText(0x00000001), "0000-0001");
  // 7 March 1991 09:05:58.
  const std::uint32_t packed = ((11u << 9 | 3u << 5 | 7u) << 16) | (9u << 11 | 5u << 5 | 29u);
  EXPECT_EQ(platform::IsoDateTime(packed), "1991-03-07T09:05:58");
}

}  // namespace
