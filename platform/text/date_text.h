/*
 * Dates and times as ISO 8601 text (1991-03-07T09:05:58), the one formatter
 * of the program: a moment's parts, from a packed DOS date-time or a host
 * time, written with a year of at least four digits.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// A moment as its calendar parts: year, month 1-12, day, hour, minute, second.
struct DateTimeParts {
  std::uint32_t year = 0;
  std::uint32_t month = 0;
  std::uint32_t day = 0;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
};

// The parts of a packed DOS date-time (the date in the high word).
constexpr DateTimeParts DosDateTimeParts(std::uint32_t packed) {
  const std::uint32_t date = packed >> 16;
  const std::uint32_t time = packed & 0xFFFF;
  return {1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
          time >> 11,         (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

// The parts of moment in local time, or in UTC.
DateTimeParts LocalDateTimeParts(std::time_t moment);
DateTimeParts UtcDateTimeParts(std::time_t moment);

// The text's length for a four-digit year, and the most any year makes.
inline constexpr std::size_t kIsoDateTimeChars = 19;
inline constexpr std::size_t kIsoDateChars = 10;
inline constexpr std::size_t kIsoDateTimeMostChars = kIsoDateTimeChars + 6;

// Writes parts at at (at most kIsoDateTimeMostChars bytes); the end.
inline char* PutIsoDateTime(char* at, const DateTimeParts& parts) {
  const auto put_two_digits = [](char* to, std::uint32_t value) {
    to[0] = static_cast<char>('0' + value / 10 % 10);
    to[1] = static_cast<char>('0' + value % 10);
  };
  if (parts.year > 9999) {
    char digits[10];
    std::size_t count = 0;
    for (std::uint32_t rest = parts.year; rest > 0; rest /= 10)
      digits[count++] = static_cast<char>('0' + rest % 10);
    while (count > 0)
      *at++ = digits[--count];
  } else {
    put_two_digits(at, parts.year / 100);
    put_two_digits(at + 2, parts.year % 100);
    at += 4;
  }
  at[0] = '-';
  put_two_digits(at + 1, parts.month);
  at[3] = '-';
  put_two_digits(at + 4, parts.day);
  at[6] = 'T';
  put_two_digits(at + 7, parts.hour);
  at[9] = ':';
  put_two_digits(at + 10, parts.minute);
  at[12] = ':';
  put_two_digits(at + 13, parts.second);
  return at + 15;
}

// The same appended to out, with no allocation of its own.
void AppendIsoDateTime(std::string& out, const DateTimeParts& parts);
// The same as a string: 1991-03-07T09:05:58.
std::string IsoDateTime(const DateTimeParts& parts);
// Its date alone: 1991-03-07.
std::string IsoDate(const DateTimeParts& parts);

}  // namespace platform
