/*
 * Decimal numbers read digit by digit, never past their limit.
 */
#include "platform/text/decimal_text.h"

namespace platform {

bool ParseDecimal(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
  if (text.empty() || text.size() > 19)
    return false;
  value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9')
      return false;
    value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    if (value > limit)
      return false;
  }
  return true;
}

}  // namespace platform
