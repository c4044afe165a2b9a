/*
 * The terminal key source over a pipe: order, the Esc silence, end of input.
 */
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string_view>

#include "platform/pc/program_end.h"
#include "tests/support/test_machine.h"

namespace platform {
namespace {

// A terminal key source reading the far end of a pipe the test writes into.
class TerminalKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::FreshMachine();
    ASSERT_EQ(pipe(fds_), 0);
  }
  void TearDown() override {
    close(fds_[0]);
    if (fds_[1] >= 0)
      close(fds_[1]);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseInput() {
    close(fds_[1]);
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
};

TEST_F(TerminalKeysTest, SequencesAndCharactersInOrder) {
  TerminalKeySource keys(fds_[0]);
  EXPECT_EQ(keys.NextKey(false), std::nullopt);
  Type("\x1b[Aa\r\x1b[");
  Type("24~");
  EXPECT_EQ(keys.NextKey(true), (PcKey{0, 72}));
  EXPECT_EQ(keys.NextKey(false), (PcKey{'a', 0}));
  EXPECT_EQ(keys.NextKey(true), (PcKey{13, 0}));
  EXPECT_EQ(keys.NextKey(true), (PcKey{0, 134}));
  EXPECT_EQ(keys.NextKey(false), std::nullopt);
}

TEST_F(TerminalKeysTest, EscAloneComesAfterTheSilence) {
  TerminalKeySource keys(fds_[0]);
  Type("\x1b");
  EXPECT_EQ(keys.NextKey(true), (PcKey{27, 0}));
  // A look never waits out the silence, but finds the Esc once it has passed.
  Type("\x1b");
  std::optional<PcKey> key = keys.NextKey(false);
  for (int i = 0; i < 100 && !key; ++i) {
    usleep(5000);
    key = keys.NextKey(false);
  }
  EXPECT_EQ(key, (PcKey{27, 0}));
}

TEST_F(TerminalKeysTest, EndOfInputEndsTheProgram) {
  TerminalKeySource keys(fds_[0]);
  Type("q");
  CloseInput();
  EXPECT_EQ(keys.NextKey(true), (PcKey{'q', 0}));
  try {
    keys.NextKey(true);
    ADD_FAILURE() << "no program end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 2);
  }
}

}  // namespace
}  // namespace platform
