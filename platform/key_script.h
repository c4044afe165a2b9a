/*
 * Key scripts (--keys): characters stand for themselves, {Name} for a named
 * key (Enter, Esc, Backspace, Tab, Up, Down, Left, Right, Home, End, PgUp,
 * PgDn, Ins, Del, F1-F12; any case), {{ for "{". Parsing is a pure function.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/backends.h"

namespace platform {

struct KeyScript {
  std::vector<PcKey> keys;
  std::string error;  // names the bad part of the script; empty when it parsed
};

// Parses a key script written in UTF-8 into PC keys.
KeyScript ParseKeyScript(std::string_view script);

}  // namespace platform
