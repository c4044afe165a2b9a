// The scripted keyboard for tests.
#include "tests/support/key_feed.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/machine/machine.h"
#include "platform/pc/key_script.h"
#include "platform/pc/program_end.h"

namespace testing_support {

KeyFeed::KeyFeed(std::string_view script, std::function<void(std::size_t)> before_key)
    : before_key_(std::move(before_key)) {
  platform::KeyScript parsed = platform::ParseKeyScript(script);
  if (!parsed.error.empty())
    throw std::invalid_argument("bad key script: " + parsed.error);
  keys_ = std::move(parsed.keys);
}

std::optional<platform::PcKey> KeyFeed::NextKey(bool wait) {
  // Keys are typed only while the program waits for one, so each picture
  // shows the screen the key answers and none sits in the typeahead buffer.
  if (!wait)
    return std::nullopt;
  pictures_.push_back(TakePicture());
  if (next_ == keys_.size())
    platform::HaltWithMessage(2, "key script ran out");
  if (before_key_)
    before_key_(next_);
  return keys_[next_++];
}

KeyFeed& FeedKeys(std::string_view script, std::function<void(std::size_t)> before_key) {
  auto feed = std::make_unique<KeyFeed>(script, std::move(before_key));
  KeyFeed& ref = *feed;
  platform::pc_state.keys = std::move(feed);
  return ref;
}

}  // namespace testing_support
