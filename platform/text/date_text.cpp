/*
 * ISO 8601 text of dates and times, from host times through the C library.
 */
#include "platform/text/date_text.h"

namespace platform {

namespace {

// A failed conversion leaves the parts of a zeroed std::tm.
DateTimeParts PartsOf(const std::tm& parts) {
  return {static_cast<std::uint32_t>(1900 + parts.tm_year),
          static_cast<std::uint32_t>(parts.tm_mon + 1),
          static_cast<std::uint32_t>(parts.tm_mday),
          static_cast<std::uint32_t>(parts.tm_hour),
          static_cast<std::uint32_t>(parts.tm_min),
          static_cast<std::uint32_t>(parts.tm_sec)};
}

}  // namespace

DateTimeParts LocalDateTimeParts(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return PartsOf(local);
}

DateTimeParts UtcDateTimeParts(std::time_t moment) {
  std::tm utc{};
  gmtime_r(&moment, &utc);
  return PartsOf(utc);
}

void AppendIsoDateTime(std::string& out, const DateTimeParts& parts) {
  char text[kIsoDateTimeMostChars];
  out.append(text, static_cast<std::size_t>(PutIsoDateTime(text, parts) - text));
}

std::string IsoDateTime(const DateTimeParts& parts) {
  std::string text;
  AppendIsoDateTime(text, parts);
  return text;
}

std::string IsoDate(const DateTimeParts& parts) {
  std::string text = IsoDateTime(parts);
  text.resize(text.size() - (kIsoDateTimeChars - kIsoDateChars));
  return text;
}

}  // namespace platform
