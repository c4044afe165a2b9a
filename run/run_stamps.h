/*
 * The run stamps: the date and time taken once at start-up and printed in
 * every page header until the program ends.
 */
#pragma once

#include "platform/text/bounded_string.h"

namespace run {

// The system date as MM/DD/YY, with leading zeros.
platform::BoundedString<10> MakeDateText();

// The system time as HH:MM on the 24-hour clock, with leading zeros.
platform::BoundedString<8> MakeTimeText();

}  // namespace run
