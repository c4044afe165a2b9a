// Tests for LPT1: what PrinterStream sends, when and where the destination
// opens, and how every kind of failure ends the program with error 160.
#include "platform/printer/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/pc/machine.h"
#include "platform/pc/program_end.h"
#include "platform/printer/printer_destinations.h"
#include "tests/support/host_tree.h"
#include "tests/support/program_ending.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using platform::PrinterStream;
using testing_support::EndOf;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh machine started in a temporary directory, removed afterwards.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the host start-up does, so a reader that has gone shows as EPIPE.
    ::signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    testing_support::FreshMachine();  // closes whatever destination is still open
  }
  void Start(const std::string& printer,
             platform::DisplayKind display = platform::DisplayKind::Terminal) {
    platform::MachineConfig config;
    config.start_directory = dir_.string();
    config.printer = printer;
    config.display = display;
    testing_support::FreshMachine(config);
  }
  // The bytes a test sends: raw control codes, a number, a line end.
  static void SendSample() {
    PrinterStream.Write("\x1B&k2S");
    PrinterStream.WriteChar('\0');
    PrinterStream.WriteNumber(42, 5);
    PrinterStream.WriteLine();
  }
  static constexpr std::string_view kSample{"\x1B&k2S\0   42\r\n", 13};

  testing_support::HostTree tree_;
  const fs::path dir_{tree_.Root()};
};

TEST_F(PrinterTest, NumbersAreRightAlignedAndNeverCut) {
  Start("");
  auto& memory = platform::UseMemoryPrinter();
  for (const auto& [value, width, text] : {std::tuple<int, int, std::string>{5, 3, "  5"},
                                           {987, 8, "     987"},
                                           {1000, 3, "1000"},
                                           {65535, 0, "65535"},
                                           {7, 40, std::string(39, ' ') + "7"}}) {
    memory.bytes.clear();
    PrinterStream.WriteNumber(value, width);
    EXPECT_EQ(memory.bytes, text);
  }
}

TEST_F(PrinterTest, DefaultFileOpensAtTheFirstByteInTheStartDirectory) {
  std::ofstream(dir_ / "LPT1.PRN") << "from an earlier start";
  Start("");
  PrinterStream.Write("");
  EXPECT_EQ(ReadFile(dir_ / "LPT1.PRN"), "from an earlier start") << "nothing sent yet";
  EXPECT_EQ(platform::PrintoutNotice(), "");

  SendSample();
  EXPECT_EQ(ReadFile(dir_ / "LPT1.PRN"), kSample) << "each write reaches the file at once";
  EXPECT_TRUE(platform::ClosePrinter());
  EXPECT_EQ(platform::PrintoutNotice(), "VORN: printout written to LPT1.PRN");
}

TEST_F(PrinterTest, ARunThatPrintsNothingLeavesNoFile) {
  Start("out.prn");
  EXPECT_TRUE(platform::ClosePrinter());
  EXPECT_FALSE(fs::exists(dir_ / "out.prn"));
}

TEST_F(PrinterTest, PipeGivesTheSameBytesAsAFile) {
  Start("|cat >piped.prn");
  SendSample();
  EXPECT_TRUE(platform::ClosePrinter());
  EXPECT_EQ(platform::PrintoutNotice(), "VORN: printout sent to |cat >piped.prn");
  EXPECT_EQ(ReadFile(dir_ / "piped.prn"), kSample) << "the command runs in the start directory";
}

TEST_F(PrinterTest, WhatThePipeCommandSaysComesAfterTheScreen) {
  Start("|echo job 7 queued; echo warning >&2; cat >/dev/null");
  SendSample();
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(platform::ClosePrinter());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "job 7 queued\nwarning\n");
}

TEST_F(PrinterTest, FailuresEndTheProgramWithError160) {
  struct Case {
    const char* what;
    std::string printer;
    std::string report;
  };
  const Case cases[] = {
      {"missing folder", "no/such/dir/out.prn",
       "Runtime error 160 at open of LPT1 (no/such/dir/out.prn)."},
      {"full disk", "/dev/full", "Runtime error 160 at write to LPT1 (/dev/full)."},
      {"reader gone", "|exec true", "Runtime error 160 at write to LPT1 (|exec true)."},
  };
  for (const Case& c : cases) {
    Start(c.printer);
    const platform::ProgramEnd end = EndOf([] {
      // Far more than a pipe holds, so a reader that has gone is seen.
      const std::string block(4096, 'x');
      for (int i = 0; i < 1024; ++i)
        PrinterStream.Write(block);
    });
    EXPECT_EQ(end.exit_code, 160) << c.what;
    EXPECT_EQ(end.report, c.report) << c.what;
    platform::ClosePrinter();
    EXPECT_EQ(platform::PrintoutNotice(), "") << c.what << ": no notice of a printout that failed";
  }
}

// Printer bytes written to the terminal would land on the screen.
TEST_F(PrinterTest, ATerminalIsRefusedWhileTheScreenIsOnTheTerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string tty = ptsname(master);

  Start(tty, platform::DisplayKind::Terminal);
  const platform::ProgramEnd end = EndOf([] { SendSample(); });
  EXPECT_EQ(end.exit_code, 160);
  EXPECT_EQ(end.report, "Runtime error 160 at open of LPT1 (" + tty + ").");

  Start(tty, platform::DisplayKind::None);
  PrinterStream.Write("ok");
  EXPECT_TRUE(platform::ClosePrinter());
  fcntl(master, F_SETFL, O_NONBLOCK);
  char got[8] = {};
  EXPECT_EQ(read(master, got, sizeof got), 2);
  EXPECT_EQ(std::string(got, 2), "ok");
  close(master);
}

TEST_F(PrinterTest, PipeCommandThatFailsMakesClosingFail) {
  Start("|cat >/dev/null; exit 3");
  SendSample();
  EXPECT_FALSE(platform::ClosePrinter());
  EXPECT_EQ(platform::PrinterErrorPlace("close of"), "close of LPT1 (|cat >/dev/null; exit 3)");
  EXPECT_EQ(platform::PrintoutNotice(), "");
}

TEST_F(PrinterTest, MemoryDestinationFailsAfterNBytes) {
  Start("");
  auto& memory = platform::UseMemoryPrinter();
  memory.fail_after_bytes = 10;
  PrinterStream.Write("12345678");
  const platform::ProgramEnd end = EndOf([] { PrinterStream.Write("abcd"); });
  EXPECT_EQ(end.exit_code, 160);
  EXPECT_EQ(end.report, "Runtime error 160 at write to LPT1 (memory).");
  EXPECT_EQ(memory.bytes, "12345678ab");

  auto& refusing = platform::UseMemoryPrinter();
  refusing.fail_open = true;
  EXPECT_EQ(EndOf([] { PrinterStream.WriteLine(); }).report,
            "Runtime error 160 at open of LPT1 (memory).");
}

}  // namespace
