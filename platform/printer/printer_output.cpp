/*
 * Choosing the format from a destination's name and the paper from the locale.
 */
#include "platform/printer/printer_output.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace platform {

namespace {

bool EndsWithAnyCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size())
    return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
  });
}

// Where letter paper is the usual sheet.
constexpr std::array<std::string_view, 12> kLetterCountries = {"US", "CA", "MX", "PH", "CL", "CO",
                                                               "VE", "CR", "GT", "PA", "SV", "PR"};

}  // namespace

PrinterFormat FormatForDestination(std::string_view destination) {
  if (!destination.empty() && destination.front() == '|')
    return PrinterFormat::Raw;
  if (EndsWithAnyCase(destination, ".pdf"))
    return PrinterFormat::Pdf;
  if (EndsWithAnyCase(destination, ".txt"))
    return PrinterFormat::Text;
  return PrinterFormat::Raw;
}

Paper PaperForLocale(std::string_view locale_name) {
  // language[_TERRITORY][.codeset][@modifier]
  const std::size_t underscore = locale_name.find('_');
  if (underscore == std::string_view::npos)
    return Paper::Letter;
  const std::string_view territory = locale_name.substr(underscore + 1, 2);
  if (territory.size() != 2)
    return Paper::Letter;
  const bool letter = std::find(kLetterCountries.begin(), kLetterCountries.end(), territory) !=
                      kLetterCountries.end();
  return letter ? Paper::Letter : Paper::A4;
}

Paper PaperFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_PAPER", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0')
      return PaperForLocale(value);
  }
  return Paper::Letter;
}

}  // namespace platform
