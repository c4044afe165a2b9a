/*
 * Taking the machine down: the display brought up to date before the terminal
 * is given back, and the exit status of each way out.
 */
#include "platform/host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "tests/support/test_machine.h"

namespace platform {
namespace {

// Writes down what the host asks of the display, in order.
class RecordingDisplay : public DisplayBackend {
 public:
  explicit RecordingDisplay(std::vector<std::string>* calls) : calls_(calls) {}
  void Refresh() override { calls_->push_back("refresh"); }
  void Stop(bool keep_last_screen) override {
    calls_->push_back(keep_last_screen ? "stop keeping the screen" : "stop");
  }

 private:
  std::vector<std::string>* calls_;
};

TEST(StopMachine, ShowsTheLastScreenBeforeGivingTheTerminalBack) {
  struct Case {
    ProgramEnd end;
    int status;
    const char* stop;
  };
  const Case cases[] = {
      {ProgramEnd{0, {}, {}, false}, 0, "stop"},
      {ProgramEnd{0, {}, {}, true}, 0, "stop keeping the screen"},
      {ProgramEnd{130, {}, {}, false}, 130, "stop"},
  };
  for (const Case& c : cases) {
    testing_support::FreshMachine();
    std::vector<std::string> calls;
    machine.display = std::make_unique<RecordingDisplay>(&calls);
    EXPECT_EQ(StopMachine(c.end, c.end.keep_last_screen), c.status);
    // A terminal without an alternate screen keeps what was shown last, so
    // that must be the program's own last screen.
    EXPECT_EQ(calls, (std::vector<std::string>{"refresh", c.stop}));
  }
}

}  // namespace
}  // namespace platform
