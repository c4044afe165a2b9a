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

}  // namespace platform
