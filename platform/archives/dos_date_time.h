/*
 * Times archives store the Unix way (seconds since 1970, UTC) as the DOS
 * date-time the readers give: the date in the high word, the time in the low.
 */
#pragma once

#include <cstdint>

namespace platform::archives {

// A Unix time as a DOS date-time (UTC), 0 outside 1980-2107.
std::uint32_t DosDateTimeOfUnix(std::uint32_t unix_time);

}  // namespace platform::archives
