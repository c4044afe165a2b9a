/*
 * Image file stems.
 */
#include "platform/text/image_names.h"

#include <array>

namespace platform {

namespace {

constexpr std::array<std::string_view, 8> kCompressionSuffixes = {".gz", ".xz", ".bz2",  ".zip",
                                                                  ".7z", ".z",  ".lzma", ".zst"};
constexpr std::size_t kMostExtensionChars = 4;

bool IsAlphanumeric(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
  if (text.size() <= ending.size())
    return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char ch = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] + 32) : tail[i];
    if (ch != ending[i])
      return false;
  }
  return true;
}

// text without its extension, when it has one: one to four letters and
// digits, a letter among them.
std::string_view WithoutExtension(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || text.size() - dot - 1 > kMostExtensionChars ||
      dot + 1 == text.size())
    return text;
  bool letter = false;
  for (std::size_t i = dot + 1; i < text.size(); ++i) {
    if (!IsAlphanumeric(text[i]))
      return text;
    letter = letter || !(text[i] >= '0' && text[i] <= '9');
  }
  // "v1.2" ends in a version, not an extension.
  return letter ? text.substr(0, dot) : text;
}

}  // namespace

std::string_view ImageFileStem(std::string_view file_name) {
  for (const std::string_view suffix : kCompressionSuffixes) {
    if (EndsWithNoCase(file_name, suffix)) {
      file_name.remove_suffix(suffix.size());
      break;
    }
  }
  return WithoutExtension(file_name);
}

}  // namespace platform
