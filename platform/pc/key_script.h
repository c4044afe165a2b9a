/*
 * Key scripts (--keys): characters stand for themselves, {Name} for a named
 * key (Enter, Esc, Backspace, Tab, Up, Down, Left, Right, Home, End, PgUp,
 * PgDn, Ins, Del, F1-F12; any case), {{ for "{". Parsing is a pure function;
 * ScriptKeySource types the parsed keys.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/backends.h"

namespace platform {

struct KeyScript {
  std::vector<PcKey> keys;
  std::string error;  // names the bad part of the script; empty when it parsed
};

// Parses a key script written in UTF-8 into PC keys.
KeyScript ParseKeyScript(std::string_view script);

// Delivers a script's keys, then those of a fallback source; without one, a
// waiting read after the last key ends the program ("key script ran out").
class ScriptKeySource : public KeySource {
 public:
  explicit ScriptKeySource(std::vector<PcKey> keys, std::unique_ptr<KeySource> fallback = nullptr)
      : keys_(std::move(keys)), fallback_(std::move(fallback)) {}

  // The next script key; after the last one, the fallback's answer. Without a
  // fallback a look finds nothing and a wait ends the program.
  std::optional<PcKey> NextKey(bool wait) override;

  // Keys of the script not yet delivered.
  std::size_t KeysLeft() const { return keys_.size() - next_; }

 private:
  std::vector<PcKey> keys_;
  std::size_t next_ = 0;
  std::unique_ptr<KeySource> fallback_;
};

}  // namespace platform
