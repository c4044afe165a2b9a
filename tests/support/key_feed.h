/*
 * Test support: a keyboard back-end fed from a key script that can look at
 * the machine each time the program waits for a key, so a test sees the
 * screen as the user sees it while a field is active.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/backends.h"

namespace testing_support {

class KeyFeed : public platform::KeySource {
 public:
  // Keys from script (key script syntax); before_key runs before each key is
  // handed out, with the number of keys handed out so far.
  explicit KeyFeed(std::string_view script, std::function<void(std::size_t)> before_key = {});

  // Hands out the next key when the program waits (a poll finds none);
  // throws KeysRanOut when the program wants more keys than the script has.
  std::optional<platform::PcKey> NextKey(bool wait) override;

  std::size_t KeysLeft() const { return keys_.size() - next_; }

 private:
  std::vector<platform::PcKey> keys_;
  std::size_t next_ = 0;
  std::function<void(std::size_t)> before_key_;
};

// Thrown when the program reads a key after the script's last one.
struct KeysRanOut : std::runtime_error {
  KeysRanOut() : std::runtime_error("the program read more keys than the script has") {}
};

// Installs a KeyFeed as the machine's keyboard and returns it.
KeyFeed& FeedKeys(std::string_view script, std::function<void(std::size_t)> before_key = {});

}  // namespace testing_support
