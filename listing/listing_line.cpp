/*
 * The listing line of one directory entry, built in place in a working text
 * of 50 characters.
 */
#include "listing/listing_line.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/string_helpers.h"

namespace listing {

namespace {

using toolkit::AppendIntText;
using toolkit::AppendLimited;
using toolkit::AppendTwoDigitText;
using toolkit::PadRightInPlace;
using toolkit::ReplaceChar;

// Matches the capacity of the returned line, of which the finished text fills 40.
constexpr std::uint8_t kWorkingLimit = 50;

// The fields of a packed DOS date and time that the line shows.
struct UnpackedTime {
  std::uint16_t year = 1980;
  std::uint16_t month = 0, day = 0, hour = 0, minute = 0;
};

// The high word is the date (7 bits of years since 1980, 4 of month, 5 of day), the low word the
// time (5 bits of hour, 6 of minute); the lowest five bits are dropped. 0x149E68A0 gives 1990, 4,
// 30 and 13:05.
UnpackedTime UnpackTime(std::uint32_t packed) {
  const std::uint16_t date = static_cast<std::uint16_t>(packed >> 16);
  const std::uint16_t time = static_cast<std::uint16_t>(packed & 0xFFFF);
  UnpackedTime result;
  result.year = static_cast<std::uint16_t>(1980 + (date >> 9));
  result.month = (date >> 5) & 0x0F;
  result.day = date & 0x1F;
  result.hour = time >> 11;
  result.minute = (time >> 5) & 0x3F;
  return result;
}

// Appends the size field: IntToText(size, 8) up to eight digits, the short
// form above.
template <std::size_t N>
void AppendSizeText(BoundedString<N>& text, std::uint64_t size_bytes) {
  constexpr std::uint64_t kMostDigits = 99'999'999;
  if (size_bytes <= kMostDigits) {
    AppendIntText(text, static_cast<std::int32_t>(size_bytes), 8);
    return;
  }
  // Rounded to the nearest, the value stays below 1024 of its unit; from
  // 100,000,000 bytes the unit is at least M.
  constexpr std::string_view kUnits = "KMGTPE";
  std::size_t unit = 0;
  long double value = static_cast<long double>(size_bytes) / 1024;
  while (value >= 1023.5L && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  std::string short_form;
  if (value < 9.95L) {
    const long long tenths = std::llround(value * 10);
    short_form = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  } else {
    short_form = std::to_string(std::llround(value));
  }
  short_form += kUnits[unit];
  AppendLimited(text, std::string(8 - short_form.size(), ' ') + short_form, N);
}

}  // namespace

BoundedString<8> SizeText(std::uint64_t size_bytes) {
  BoundedString<8> text;
  AppendSizeText(text, size_bytes);
  return text;
}

BoundedString<50> FormatListingLine(const platform::FoundEntry& entry) {
  platform::FoundEntry copy = entry;
  const bool is_directory = (copy.Attr & platform::kAttrDirectory) != 0;
  if (is_directory)
    toolkit::LowerCase(copy.Name);

  const std::string_view name = copy.Name.View();
  const std::size_t last_dot = name.rfind('.');
  const std::string_view name_part =
      last_dot == std::string_view::npos ? name : name.substr(0, last_dot);
  const std::string_view extension =
      last_dot == std::string_view::npos ? std::string_view() : name.substr(last_dot);

  // The line is built in place: every text, padding and number is written
  // behind the characters already there, up to the working limit.
  BoundedString<50> line;
  AppendLimited(line, name_part, kWorkingLimit);
  PadRightInPlace(line, 8);
  if (!extension.empty())
    AppendLimited(line, extension, kWorkingLimit);
  PadRightInPlace(line, 12);

  if (is_directory) {
    AppendLimited(line, "   [dir]", kWorkingLimit);
  } else {
    AppendSizeText(line, copy.Size);
  }

  const UnpackedTime stamp = UnpackTime(copy.Time);

  // The fields of a packed stamp are below 100; the year's last two digits too.
  BoundedString<5> time_text;
  AppendTwoDigitText(time_text, static_cast<std::uint8_t>(stamp.hour));
  AppendLimited(time_text, ":", 5);
  AppendTwoDigitText(time_text, static_cast<std::uint8_t>(stamp.minute));
  ReplaceChar(time_text, ' ', '0', 1, 255);
  AppendLimited(line, " ", kWorkingLimit);
  AppendLimited(line, time_text.View(), kWorkingLimit);
  AppendLimited(line, " ", kWorkingLimit);

  BoundedString<8> date_text;
  AppendTwoDigitText(date_text, static_cast<std::uint8_t>(stamp.month));
  AppendLimited(date_text, "-", 8);
  AppendTwoDigitText(date_text, static_cast<std::uint8_t>(stamp.day));
  AppendLimited(date_text, "-", 8);
  AppendTwoDigitText(date_text, static_cast<std::uint8_t>(stamp.year % 100));
  ReplaceChar(date_text, ' ', '0', 1, 255);
  AppendLimited(line, date_text.View(), kWorkingLimit);
  AppendLimited(line, " ", kWorkingLimit);

  if (is_directory) {
    AppendLimited(line, "    ", kWorkingLimit);
  } else {
    AppendLimited(line, (copy.Attr & platform::kAttrReadOnly) != 0 ? "R" : ".", kWorkingLimit);
    AppendLimited(line, (copy.Attr & platform::kAttrHidden) != 0 ? "H" : ".", kWorkingLimit);
    AppendLimited(line, (copy.Attr & platform::kAttrSystem) != 0 ? "S" : ".", kWorkingLimit);
    AppendLimited(line, (copy.Attr & platform::kAttrArchive) != 0 ? "A" : ".", kWorkingLimit);
  }
  return line;
}

}  // namespace listing
