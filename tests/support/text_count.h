/*
 * Test support for texts: how many times a part stands in a text.
 */
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

// The places part starts in text, overlapping ones included.
inline std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

}  // namespace testing_support
