/*
 * The texts the record's readers share.
 */
#include "platform/record/run_record.h"

#include <cstdio>

namespace platform {

std::string SerialText(std::uint32_t serial) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                static_cast<unsigned>(serial & 0xFFFF));
  return text;
}

std::string IsoDateTime(std::uint32_t packed) {
  std::string text;
  AppendIsoDateTime(text, packed);
  return text;
}

void AppendIsoDateTime(std::string& out, std::uint32_t packed) {
  const auto put_two_digits = [](char* at, unsigned value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
  };
  const unsigned date = packed >> 16;
  const unsigned time = packed & 0xFFFF;
  const unsigned year = 1980 + (date >> 9);
  char text[] = "0000-00-00T00:00:00";
  put_two_digits(text, year / 100);
  put_two_digits(text + 2, year % 100);
  put_two_digits(text + 5, (date >> 5) & 0x0F);
  put_two_digits(text + 8, date & 0x1F);
  put_two_digits(text + 11, time >> 11);
  put_two_digits(text + 14, (time >> 5) & 0x3F);
  put_two_digits(text + 17, (time & 0x1F) * 2);
  out.append(text, sizeof text - 1);
}

}  // namespace platform
