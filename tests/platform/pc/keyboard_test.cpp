/*
 * The keyboard: the 15-key typeahead buffer, two-code reads, the DOS break,
 * a machine without keys, and the display brought up to date at each look.
 */
#include "platform/pc/keyboard.h"

#include <gtest/gtest.h>

#include "platform/machine/machine.h"
#include "platform/pc/console.h"
#include "platform/pc/key_script.h"
#include "platform/pc/program_end.h"
#include "platform/pc/screen_refresh.h"
#include "tests/support/test_machine.h"

namespace platform {
namespace {

class CountingDisplay : public DisplayBackend {
 public:
  explicit CountingDisplay(int* refreshes) : refreshes_(refreshes) {}
  void Refresh() override { ++*refreshes_; }

 private:
  int* refreshes_;
};

class Keyboard : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::FreshMachine();
    pc_state.display = std::make_unique<CountingDisplay>(&refreshes_);
  }
  ScriptKeySource& Type(std::vector<PcKey> keys) {
    auto source = std::make_unique<ScriptKeySource>(std::move(keys));
    ScriptKeySource& ref = *source;
    pc_state.keys = std::move(source);
    return ref;
  }
  int refreshes_ = 0;
};

// Runs f, expecting the program to end with exit_code and message.
template <typename F>
void ExpectEnd(int exit_code, const std::string& message, F f) {
  try {
    f();
    ADD_FAILURE() << "the program did not end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, exit_code);
    EXPECT_EQ(end.message, message);
  }
}

TEST_F(Keyboard, ExtendedKeyReadsAsZeroThenItsScanCode) {
  Type({{'a', 0}, {0, scan::kF1}, {13, 0}});
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyPressed()) << "the pending scan code counts as a waiting key";
  EXPECT_EQ(ReadKey(), scan::kF1);
  EXPECT_EQ(ReadKey(), 13);
}

TEST_F(Keyboard, KeyPressedMovesKeysIntoTheBufferAndRefreshes) {
  ScriptKeySource& source = Type({{'x', 0}, {'y', 0}});
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(pc_state.keyboard.count, 2u);
  EXPECT_EQ(source.KeysLeft(), 0u);
  EXPECT_GE(refreshes_, 1);
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(ReadKey(), 'y');
  EXPECT_FALSE(KeyPressed());
}

TEST_F(Keyboard, BufferHoldsFifteenKeysAndLeavesTheRestAtTheSource) {
  std::vector<PcKey> keys;
  for (std::uint8_t i = 0; i < 20; ++i)
    keys.push_back({static_cast<std::uint8_t>('A' + i), 0});
  ScriptKeySource& source = Type(keys);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(pc_state.keyboard.count, kTypeaheadKeys);
  EXPECT_EQ(source.KeysLeft(), 5u);
  EXPECT_FALSE(StoreKey({'!', 0})) << "a key stored into a full buffer is dropped";
  std::string read;
  for (int i = 0; i < 20; ++i)
    read += static_cast<char>(ReadKey());
  EXPECT_EQ(read, "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(Keyboard, CtrlCAtAReadIsTheDosBreak) {
  Type({{'a', 0}, {3, 46}, {'b', 0}});
  EXPECT_EQ(ReadKey(), 'a');
  ExpectEnd(130, "", [] { ReadKey(); });
}

// Ctrl+C ends the program the moment the keyboard takes it from the terminal:
// at a look, in a delay or a beep, or while the program writes without waiting
// (a long printed walk), not only when the program comes to read it.
TEST_F(Keyboard, CtrlCTypedAheadEndsTheProgramAtOnce) {
  const std::pair<const char*, void (*)()> ways[] = {
      {"a look", [] { KeyPressed(); }},
      {"a delay", [] { Delay(10); }},
      {"a beep", [] { Sound(110); }},
      {"writing for 30 ms",
       [] {
         pc_state.clock->Sleep(kRefreshIntervalMs);
         NoteScreenWrite();
       }},
  };
  for (const auto& [way, f] : ways) {
    SCOPED_TRACE(way);
    Type({{'a', 0}, {3, 46}});
    ExpectEnd(130, "", f);
  }
}

// A key that comes after the user took wait_ms to type it.
class SlowKeys : public KeySource {
 public:
  explicit SlowKeys(std::uint32_t wait_ms) : wait_ms_(wait_ms) {}
  std::optional<PcKey> NextKey(bool wait) override {
    if (!wait)
      return std::nullopt;
    pc_state.clock->Sleep(wait_ms_);
    return PcKey{'k', 0};
  }

 private:
  std::uint32_t wait_ms_;
};

// The writes after a key go out in one refresh at the next wait, not the
// first of them at once on its own; writing on, the throttle still refreshes.
TEST_F(Keyboard, WritesAfterAKeyWaitAreSentTogether) {
  pc_state.keys = std::make_unique<SlowKeys>(1000);
  EXPECT_EQ(ReadKey(), 'k');
  refreshes_ = 0;
  NoteScreenWrite();
  pc_state.clock->Sleep(kRefreshIntervalMs - 1);
  NoteScreenWrite();
  EXPECT_EQ(refreshes_, 0);
  pc_state.clock->Sleep(1);
  NoteScreenWrite();
  EXPECT_EQ(refreshes_, 1);
}

TEST_F(Keyboard, ReadWithoutAKeyboardEndsTheProgram) {
  EXPECT_FALSE(KeyPressed());
  ExpectEnd(2, "key script ran out", [] { ReadKey(); });
}

}  // namespace
}  // namespace platform
