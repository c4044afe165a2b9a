/*
 * The record's shared texts.
 */
#include "platform/record/run_record.h"

#include <gtest/gtest.h>

namespace {

TEST(RunRecordText, Serial) {
  EXPECT_EQ(platform::SerialText(0x1A2B3C4D), "1A2B-3C4D");
  EXPECT_EQ(platform::SerialText(0x00000001), "0000-0001");
}

}  // namespace
