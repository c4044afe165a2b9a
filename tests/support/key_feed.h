/*
 * Test support: a keyboard back-end fed from a key script. A key is handed
 * out only when the program waits for one, and at every such wait the feed
 * pictures the screen and can call the test back, so a test sees each state
 * the program waited in as the user sees it.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/pc/backends.h"
#include "tests/support/screen_pictures.h"

namespace testing_support {

class KeyFeed : public platform::KeySource {
 public:
  // Keys from script (key script syntax; a bad script throws
  // std::invalid_argument); before_key runs before each key is handed out,
  // with the number of keys handed out so far.
  explicit KeyFeed(std::string_view script, std::function<void(std::size_t)> before_key = {});
  KeyFeed(const KeyFeed&) = delete;
  KeyFeed& operator=(const KeyFeed&) = delete;

  // Pictures the screen and hands out the next key when the program waits (a
  // look without waiting finds none). Running out of keys ends the program
  // as the key script of a machine without a display does ("key script ran
  // out", exit 2).
  std::optional<platform::PcKey> NextKey(bool wait) override;

  // Pictures taken at each waiting read, in order, the one that ran out too.
  const std::vector<ScreenPicture>& Pictures() const { return pictures_; }
  // Keys not yet handed out.
  std::size_t KeysLeft() const { return keys_.size() - next_; }

 private:
  std::vector<platform::PcKey> keys_;
  std::size_t next_ = 0;
  std::function<void(std::size_t)> before_key_;
  std::vector<ScreenPicture> pictures_;
};

// Installs a KeyFeed as the machine's keyboard and returns it.
KeyFeed& FeedKeys(std::string_view script, std::function<void(std::size_t)> before_key = {});

}  // namespace testing_support
