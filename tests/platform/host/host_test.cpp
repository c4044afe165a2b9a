/*
 * Bringing the machine up and down: headless waits that sleep no real time,
 * the display brought up to date before the terminal is given back, and the
 * exit status of each way out.
 */
#include "platform/host/host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/printer/printer.h"
#include "platform/printer/printer_destinations.h"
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
    pc_state.display = std::make_unique<RecordingDisplay>(&calls);
    EXPECT_EQ(StopMachine(c.end, c.end.keep_last_screen), c.status);
    // A terminal without an alternate screen keeps what was shown last, so
    // that must be the program's own last screen.
    EXPECT_EQ(calls, (std::vector<std::string>{"refresh", c.stop}));
  }
}

// The printout notice only for a printout the program finished; a failure at
// the last hand-over is a printer failure on an otherwise normal end.
TEST(StopMachine, SaysWhereAPrintoutWentAndWhetherItIsWhole) {
  struct Case {
    ProgramEnd end;
    bool fails_at_the_end;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {ProgramEnd{0, {}, {}, false}, false, 0, "", "vorn: printout sent to memory\n"},
      {ProgramEnd{130, {}, {}, false}, false, 130, "",
       "vorn: incomplete printout sent to memory\n"},
      {ProgramEnd{3, "Runtime error 003 at change of directory to \\X.", {}, false}, false, 3, "",
       "Runtime error 003 at change of directory to \\X.\n"
       "vorn: incomplete printout sent to memory\n"},
      {ProgramEnd{0, {}, {}, false}, true, 160, "",
       "Runtime error 160 at write to LPT1 (memory): No space left on device.\n"},
  };
  for (const Case& c : cases) {
    testing_support::FreshMachine();
    MemoryDestination& memory = UseMemoryPrinter();
    memory.buffered = true;
    if (c.fails_at_the_end)
      memory.fail_after_bytes = 2;
    PrinterStream.Write("page");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = StopMachine(c.end, false);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.end.exit_code;
    EXPECT_EQ(out, c.out) << c.end.exit_code;
    EXPECT_EQ(err, c.err) << c.end.exit_code;
  }
}

TEST(StartMachine, HeadlessDelaysAndTonesPassWithoutSleeping) {
  testing_support::FreshMachine();
  MachineConfig config;
  config.display = DisplayKind::None;
  config.start_directory = testing::TempDir();
  StartMachine(config);
  auto* clock = dynamic_cast<SystemClock*>(pc_state.clock.get());
  ASSERT_NE(clock, nullptr);
  const std::uint64_t start_ms = clock->MonotonicMs();

  Delay(60'000);
  Sound(110);  // a tone, as the editors' Beep makes it
  Delay(250);
  NoSound();

  EXPECT_EQ(clock->SleptMs(), 0u);
  EXPECT_EQ(clock->SkippedMs(), 60'250u);
  // The machine's milliseconds went by all the same.
  EXPECT_GE(clock->MonotonicMs() - start_ms, 60'250u);
  StopMachine(ProgramEnd{0, {}, {}, false}, false);
}

TEST(SystemClock, WaitsSleepForRealWithADisplay) {
  SystemClock clock;
  clock.Sleep(2);
  EXPECT_EQ(clock.SleptMs(), 2u);
  EXPECT_EQ(clock.SkippedMs(), 0u);
}

}  // namespace
}  // namespace platform
