/*
 * The listing line of one directory entry, built in a working text of 50
 * characters.
 */
#include "listing/listing_line.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/string_helpers.h"

namespace listing {

namespace {

using toolkit::AppendLimited;
using toolkit::CopyText;
using toolkit::IntToText;
using toolkit::PadRight;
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

}  // namespace

BoundedString<8> SizeText(std::uint64_t size_bytes) {
  // The largest number that fits eight columns; it also fits the signed 32-bit argument of
  // IntToText.
  constexpr std::uint64_t kMostDigits = 99'999'999;
  if (size_bytes <= kMostDigits)
    return IntToText(static_cast<std::int32_t>(size_bytes), 8);
  // Rounded to the nearest, the value stays below 1024 of its unit; from
  // 100,000,000 bytes the unit is at least M.
  constexpr std::string_view kUnits = "KMGTPE";
  std::size_t unit = 0;
  long double value = static_cast<long double>(size_bytes) / 1024;
  // From 1023.5 a value would round to 1024, so it moves up a unit: 1,073,217,536 bytes is 1023.5M
  // and comes out as 1.0G.
  while (value >= 1023.5L && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  std::string text;
  // From 9.95 one decimal would give 10.0, so such a value is shown whole, as 10.
  if (value < 9.95L) {
    const long long tenths = std::llround(value * 10);
    text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  } else {
    text = std::to_string(std::llround(value));
  }
  text += kUnits[unit];
  // The text is at most four digits and a unit letter, so the padding count cannot go below zero.
  return BoundedString<8>(std::string(8 - text.size(), ' ') + text);
}

// FillListedPages builds this line again to find an entry's page, so the text must depend on the
// entry alone.
BoundedString<50> FormatListingLine(const platform::FoundEntry& entry) {
  platform::FoundEntry copy = entry;
  const bool is_directory = (copy.Attr & platform::kAttrDirectory) != 0;
  if (is_directory)
    toolkit::LowerCase(copy.Name);

  const std::string_view name = copy.Name.View();
  // The extension starts at the last dot and keeps it: README.TXT becomes "README  .TXT".
  const std::size_t last_dot = name.rfind('.');
  const std::string_view name_part =
      last_dot == std::string_view::npos ? name : name.substr(0, last_dot);
  const std::string_view extension =
      last_dot == std::string_view::npos ? std::string_view() : name.substr(last_dot);

  BoundedString<50> line = PadRight(name_part, 8);
  if (!extension.empty())
    line.Append(extension);
  // A name without an extension is filled to 12 columns too, so the size starts in column 13.
  line = PadRight(line, 12);

  if (is_directory) {
    line.Append("   [dir]");
  } else {
    line.Append(SizeText(copy.Size).View());
  }

  const UnpackedTime stamp = UnpackTime(copy.Time);

  // Each text is built by appending to it, which keeps what the concatenation
  // would keep without making a run-time string for every "+".
  BoundedString<5> time_text = IntToText(stamp.hour, 2);
  time_text.Append(':');
  time_text.Append(IntToText(stamp.minute, 2).View());
  // IntToText pads with blanks, so " 9: 5" becomes "09:05".
  ReplaceChar(time_text, ' ', '0', 1, 255);
  line.Append(' ');
  line.Append(time_text.View());
  line.Append(' ');

  BoundedString<8> date_text = IntToText(stamp.month, 2);
  date_text.Append('-');
  date_text.Append(IntToText(stamp.day, 2).View());
  date_text.Append('-');
  // Characters 3 and 4 of the year: 1990 gives "90".
  date_text.Append(CopyText(IntToText(stamp.year, 4), 3, 2).View());
  ReplaceChar(date_text, ' ', '0', 1, 255);
  line.Append(date_text.View());
  line.Append(' ');

  if (is_directory) {
    // Blanks in place of the four flags keep a directory's line at 40 characters.
    line.Append("    ");
  } else {
    AppendLimited(line, (copy.Attr & platform::kAttrReadOnly) != 0 ? "R" : ".", kWorkingLimit);
    AppendLimited(line, (copy.Attr & platform::kAttrHidden) != 0 ? "H" : ".", kWorkingLimit);
    AppendLimited(line, (copy.Attr & platform::kAttrSystem) != 0 ? "S" : ".", kWorkingLimit);
    AppendLimited(line, (copy.Attr & platform::kAttrArchive) != 0 ? "A" : ".", kWorkingLimit);
  }
  return line;
}

}  // namespace listing
