// Unix times as DOS date-times.
#include "platform/archives/dos_date_time.h"

#include <ctime>

namespace platform::archives {

std::uint32_t DosDateTimeOfUnix(std::uint32_t unix_time) {
  const std::time_t time = unix_time;
  std::tm parts{};
  if (gmtime_r(&time, &parts) == nullptr || parts.tm_year < 80 || parts.tm_year > 207)
    return 0;
  const std::uint32_t date = static_cast<std::uint32_t>((parts.tm_year - 80) << 9 |
                                                        (parts.tm_mon + 1) << 5 | parts.tm_mday);
  const std::uint32_t clock =
      static_cast<std::uint32_t>(parts.tm_hour << 11 | parts.tm_min << 5 | parts.tm_sec / 2);
  return date << 16 | clock;
}

}  // namespace platform::archives
