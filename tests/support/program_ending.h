/*
 * Test support: running code that must end the program, and catching how it
 * ended.
 */
#pragma once

#include <gtest/gtest.h>

#include "platform/pc/program_end.h"

namespace testing_support {

// Runs body, which must end the program; returns how it ended (a test
// failure and a default end when it did not).
template <typename Body>
platform::ProgramEnd EndOf(Body body) {
  try {
    body();
  } catch (const platform::ProgramEnd& end) {
    return end;
  }
  ADD_FAILURE() << "the program did not end";
  return {};
}

}  // namespace testing_support
