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

char* PutIsoDateTime(char* at, std::uint32_t packed) {
  const auto put_two_digits = [](char* to, unsigned value) {
    to[0] = static_cast<char>('0' + value / 10 % 10);
    to[1] = static_cast<char>('0' + value % 10);
  };
  const unsigned date = packed >> 16;
  const unsigned time = packed & 0xFFFF;
  const unsigned year = 1980 + (date >> 9);
  put_two_digits(at, year / 100);
  put_two_digits(at + 2, year % 100);
  at[4] = '-';
  put_two_digits(at + 5, (date >> 5) & 0x0F);
  at[7] = '-';
  put_two_digits(at + 8, date & 0x1F);
  at[10] = 'T';
  put_two_digits(at + 11, time >> 11);
  at[13] = ':';
  put_two_digits(at + 14, (time >> 5) & 0x3F);
  at[16] = ':';
  put_two_digits(at + 17, (time & 0x1F) * 2);
  return at + kIsoDateTimeChars;
}

void AppendIsoDateTime(std::string& out, std::uint32_t packed) {
  char text[kIsoDateTimeChars];
  out.append(text, static_cast<std::size_t>(PutIsoDateTime(text, packed) - text));
}

}  // namespace platform
