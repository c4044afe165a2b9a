// Tests for LPT1: what PrinterStream sends, when and where the destination
// opens, and how every kind of failure ends the program with error 160.
#include "platform/printer/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/program_end.h"
#include "platform/printer/printer_destinations.h"
#include "platform/printer/rendered_destination.h"
#include "tests/support/host_tree.h"
#include "tests/support/key_feed.h"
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
             platform::DisplayKind display = platform::DisplayKind::Terminal,
             std::optional<platform::PrinterFormat> format = std::nullopt) {
    platform::MachineConfig config;
    config.start_directory = dir_.string();
    config.printer = printer;
    config.display = display;
    config.printer_format = format;
    config.paper = platform::Paper::Letter;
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

// A DEL (a damaged image's name may hold one) would be taken as a control by
// a printer and shift the columns; it prints as a stand-in in its column.
TEST_F(PrinterTest, ADeleteInANameReachesThePrinterAsAStandIn) {
  Start("");
  auto& memory = platform::UseMemoryPrinter();
  PrinterStream.Write(
      "A\x7F\x7F"
      "B.TXT");
  PrinterStream.WriteChar('\x7F');
  EXPECT_EQ(memory.bytes, "A__B.TXT_");
}

// The same through the buffer, wherever in a write of any length the DEL or
// a form feed stands, and in a write that fills the buffer and goes on.
TEST_F(PrinterTest, GatheredWritesShowEveryDeleteAndHandOverAtEveryFormFeed) {
  Start("");
  auto& memory = platform::UseMemoryPrinter();
  memory.buffered = true;
  for (const std::size_t length : {1, 2, 15, 16, 17, 31, 32, 33, 67}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char control : {'\x7F', '\f'}) {
        std::string text(length, 'a');
        text[at] = control;
        memory.bytes.clear();
        PrinterStream.Write(text);
        std::string expected = text;
        if (control == '\x7F') {
          EXPECT_EQ(memory.bytes, "") << length << " " << at << ": gathered";
          PrinterStream.Flush();
          expected[at] = '_';
        }
        EXPECT_EQ(memory.bytes, expected) << length << " " << at;
      }
    }
  }
  memory.bytes.clear();
  const std::string filler(platform::kPrinterBufferBytes - 20, 'f');
  PrinterStream.Write(filler);
  PrinterStream.Write(std::string(10, 'x') + "\x7F" + std::string(20, 'y') + "\x7F");
  PrinterStream.Flush();
  EXPECT_EQ(memory.bytes, filler + std::string(10, 'x') + "_" + std::string(20, 'y') + "_");
}

TEST_F(PrinterTest, DefaultFileOpensAtTheFirstByteInTheStartDirectory) {
  std::ofstream(dir_ / "LPT1.PRN") << "from an earlier start";
  Start("");
  PrinterStream.Write("");
  EXPECT_EQ(ReadFile(dir_ / "LPT1.PRN"), "from an earlier start") << "nothing sent yet";
  EXPECT_EQ(platform::PrintoutNotice(), "");

  SendSample();
  EXPECT_EQ(ReadFile(dir_ / "LPT1.PRN"), "") << "the bytes are gathered first";
  EXPECT_TRUE(platform::ClosePrinter());
  EXPECT_EQ(ReadFile(dir_ / "LPT1.PRN"), kSample);
  EXPECT_EQ(platform::PrintoutNotice(),
            "vorn: printout written to " + (dir_ / "LPT1.PRN").string());
  EXPECT_EQ(platform::PrintoutNotice(false),
            "vorn: incomplete printout written to " + (dir_ / "LPT1.PRN").string());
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
  EXPECT_EQ(platform::PrintoutNotice(), "vorn: printout sent to |cat >piped.prn");
  EXPECT_EQ(ReadFile(dir_ / "piped.prn"), kSample) << "the command runs in the start directory";
}

// A destination that notes whether SIGTERM was held back while it opened.
class SignalNotingDestination : public platform::PrinterDestination {
 public:
  explicit SignalNotingDestination(bool& held) : held_(held) {}
  bool Open() override {
    sigset_t current;
    sigprocmask(SIG_BLOCK, nullptr, &current);
    held_ = sigismember(&current, SIGTERM) == 1;
    return true;
  }
  bool Write(std::string_view) override { return true; }
  bool Close() override { return true; }
  std::string Describe() const override { return "noting"; }

 private:
  bool& held_;
};

TEST_F(PrinterTest, EndingSignalsWaitWhileTheDestinationOpens) {
  // A handler that came in the middle could not finish a rendered job.
  Start("out.prn");
  bool held = false;
  platform::printer_state.destination = std::make_unique<SignalNotingDestination>(held);
  platform::PrinterStream.Write("x");
  EXPECT_TRUE(held);
  sigset_t current;
  sigprocmask(SIG_BLOCK, nullptr, &current);
  EXPECT_FALSE(sigismember(&current, SIGTERM)) << "held back only while it opens";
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
       "Runtime error 160 at open of LPT1 (no/such/dir/out.prn): No such file or directory."},
      {"full disk", "/dev/full",
       "Runtime error 160 at write to LPT1 (/dev/full): No space left on device."},
      {"reader gone", "|exec true",
       "Runtime error 160 at write to LPT1 (|exec true): Broken pipe."},
      {"rendered, missing folder", "no/such/dir/out.pdf",
       "Runtime error 160 at open of LPT1 (no/such/dir/out.pdf): No such file or directory."},
      {"a FIFO no program reads", "lpt.fifo",
       "Runtime error 160 at open of LPT1 (lpt.fifo): no program is reading lpt.fifo."},
      {"rendered, a FIFO no program reads", "lpt.fifo.pdf",
       "Runtime error 160 at open of LPT1 (lpt.fifo.pdf): no program is reading lpt.fifo.pdf."},
  };
  ASSERT_EQ(::mkfifo((dir_ / "lpt.fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir_ / "lpt.fifo.pdf").c_str(), 0600), 0);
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
  EXPECT_EQ(end.report, "Runtime error 160 at open of LPT1 (" + tty +
                            "): it is the terminal the screen is on.");

  Start(tty, platform::DisplayKind::None);
  PrinterStream.Write("ok");
  PrinterStream.Flush();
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
  EXPECT_EQ(platform::PrinterFailurePlace(),
            "close of LPT1 (|cat >/dev/null; exit 3): the command ended with exit status 3");
  EXPECT_EQ(platform::PrintoutNotice(), "");
}

TEST_F(PrinterTest, MemoryDestinationFailsAfterNBytes) {
  Start("");
  auto& memory = platform::UseMemoryPrinter();
  memory.fail_after_bytes = 10;
  PrinterStream.Write("12345678");
  const platform::ProgramEnd end = EndOf([] { PrinterStream.Write("abcd"); });
  EXPECT_EQ(end.exit_code, 160);
  EXPECT_EQ(end.report, "Runtime error 160 at write to LPT1 (memory): No space left on device.");
  EXPECT_EQ(memory.bytes, "12345678ab");

  auto& refusing = platform::UseMemoryPrinter();
  refusing.fail_open = true;
  EXPECT_EQ(EndOf([] { PrinterStream.WriteLine(); }).report,
            "Runtime error 160 at open of LPT1 (memory).");
}

// Bytes are gathered and handed on as a whole at each form feed, when the
// buffer is full, before a key is read and at the end.
TEST_F(PrinterTest, TheStreamHandsOnPagesKeyWaitsFullBuffersAndTheEnd) {
  Start("");
  auto& memory = platform::UseMemoryPrinter();
  memory.buffered = true;
  PrinterStream.Write("page 1");
  PrinterStream.WriteLine();
  EXPECT_EQ(memory.bytes, "") << "gathered";
  PrinterStream.Write("\x0C");
  EXPECT_EQ(memory.bytes, "page 1\r\n\x0C") << "a finished page goes at once";
  EXPECT_EQ(memory.write_sizes, std::vector<std::size_t>{9}) << "in one write";

  // Before a key is read the printer has everything printed so far.
  PrinterStream.Write("\r\nline");
  std::string printed_at_key;
  platform::pc_state.keys = std::make_unique<testing_support::KeyFeed>(
      "x", [&](std::size_t) { printed_at_key = memory.bytes; });
  platform::ReadKey();
  EXPECT_EQ(printed_at_key, "page 1\r\n\x0C\r\nline");

  const std::string big(platform::kPrinterBufferBytes + 10, 'b');
  memory.write_sizes.clear();
  PrinterStream.Write(big);
  EXPECT_EQ(memory.write_sizes, std::vector<std::size_t>{platform::kPrinterBufferBytes});
  EXPECT_TRUE(platform::ClosePrinter());
  EXPECT_EQ(memory.write_sizes, (std::vector<std::size_t>{platform::kPrinterBufferBytes, 10}));
  EXPECT_EQ(platform::PrintoutNotice(), "vorn: printout sent to memory");
}

// Nothing reported as printed is missing: a hand-over that fails, however
// late, is a printer failure, and no notice claims the printout.
TEST_F(PrinterTest, AFailedHandOverIsError160WhenEverItComes) {
  Start("");
  auto& memory = platform::UseMemoryPrinter();
  memory.buffered = true;
  memory.fail_after_bytes = 5;
  PrinterStream.Write("gathered, not yet handed on");
  EXPECT_FALSE(platform::ClosePrinter());
  EXPECT_EQ(platform::PrinterFailurePlace(), "write to LPT1 (memory): No space left on device");
  EXPECT_EQ(platform::PrintoutNotice(), "");

  auto& at_page = platform::UseMemoryPrinter();
  at_page.buffered = true;
  at_page.fail_after_bytes = 3;
  PrinterStream.Write("page");
  EXPECT_EQ(EndOf([] { PrinterStream.Write("\x0C"); }).report,
            "Runtime error 160 at write to LPT1 (memory): No space left on device.");

  auto& at_key = platform::UseMemoryPrinter();
  at_key.buffered = true;
  at_key.fail_after_bytes = 0;
  PrinterStream.Write("x");
  platform::pc_state.keys = std::make_unique<testing_support::KeyFeed>("x");
  EXPECT_EQ(EndOf([] { platform::ReadKey(); }).exit_code, 160);
}

// A signal that ends the program still lets the gathered bytes out (the
// process ends right after) and says the printout is incomplete.
TEST_F(PrinterTest, GatheredBytesGoOutFromASignalHandler) {
  Start("out.prn");
  PrinterStream.Write("printed before the signal");
  ::testing::internal::CaptureStderr();
  platform::PushPrinterBufferFromSignal();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vorn: incomplete printout written to " + (dir_ / "out.prn").string() + "\n");
  EXPECT_EQ(ReadFile(dir_ / "out.prn"), "printed before the signal");
}

// The notice names the printout, whatever its file is called: a newline in
// it cannot make a second line.
TEST_F(PrinterTest, ThePrintoutNoticeIsOneLine) {
  Start("two\nlines.prn");
  PrinterStream.Write("x");
  EXPECT_TRUE(platform::ClosePrinter());
  EXPECT_EQ(platform::PrintoutNotice(),
            "vorn: printout written to " + dir_.string() + "/two\\x0alines.prn");
}

// The notice names the path: a printout whose folder was moved or removed
// before the end is not there, and the program says so (error 160).
TEST_F(PrinterTest, APrintoutMovedAwayBeforeTheEndIsAFailure) {
  for (const std::string name : {"out.prn", "out.pdf"}) {
    for (const bool removed : {false, true}) {
      fs::create_directory(dir_ / "sub");
      Start("sub/" + name);
      PrinterStream.Write("page\r\n\x0C");
      if (removed) {
        fs::remove_all(dir_ / "sub");
      } else {
        fs::rename(dir_ / "sub", dir_ / "moved");
      }
      EXPECT_FALSE(platform::ClosePrinter()) << name;
      EXPECT_EQ(platform::PrinterFailurePlace(),
                "close of LPT1 (sub/" + name + "): the printout file was removed or moved");
      EXPECT_EQ(platform::PrintoutNotice(), "");
      if (!removed) {
        for (const auto& entry : fs::directory_iterator(dir_ / "moved"))
          EXPECT_EQ(entry.path().filename(), name) << "no temporary file in the moved folder";
        fs::remove_all(dir_ / "moved");
      }
    }
  }
}

// Every format writes through a symbolic link to the file at its end; a
// rendered file replaced keeps the replaced file's mode.
TEST_F(PrinterTest, PrintoutsGoThroughLinksAndKeepTheMode) {
  fs::create_directory(dir_ / "real");
  for (const std::string name : {"link.prn", "link.pdf", "link.txt"}) {
    const fs::path target = dir_ / "real" / ("target-" + name);
    std::ofstream(target) << "an earlier printout";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/target-" + name, dir_ / name);
    Start(name);
    PrinterStream.Write("Title\r\n\x0C");
    EXPECT_TRUE(platform::ClosePrinter()) << name << ": " << platform::PrinterFailurePlace();
    EXPECT_TRUE(fs::is_symlink(dir_ / name)) << name << ": the link stays";
    EXPECT_NE(ReadFile(target), "an earlier printout") << name << ": the target is written";
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 3)
      << "no temporary file left";
}

TEST_F(PrinterTest, StandardOutputIsAPrinter) {
  ::testing::internal::CaptureStdout();
  Start("-", platform::DisplayKind::None);
  SendSample();
  EXPECT_TRUE(platform::ClosePrinter());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), kSample);
  EXPECT_EQ(platform::PrintoutNotice(), "vorn: printout sent to standard output");
  EXPECT_EQ(platform::PrinterFilePath("-", "/work/x"), "");

  // With the screen on the terminal, standard output is the screen.
  Start("-", platform::DisplayKind::Terminal);
  EXPECT_EQ(EndOf([] { SendSample(); }).report,
            "Runtime error 160 at open of LPT1 (standard output): it is the terminal the screen "
            "is on.");
}

// The destination's name picks the format; a rendered file is written under
// a temporary name beside it and appears whole when the job ends.
TEST_F(PrinterTest, RenderedFilesAppearWholeUnderTheirName) {
  struct Case {
    std::string name;
    std::optional<platform::PrinterFormat> format;
    std::string starts;
  };
  const Case cases[] = {
      {"catalogue.pdf", std::nullopt, "%PDF-"},
      {"CATALOGUE.PDF", std::nullopt, "%PDF-"},
      {"catalogue.txt", std::nullopt, " Title\n"},
      {"catalogue.prn", platform::PrinterFormat::Text, " Title\n"},
      {"catalogue.pdf", platform::PrinterFormat::Raw, "\x12\x1B"},
  };
  for (const Case& c : cases) {
    Start(c.name, platform::DisplayKind::Terminal, c.format);
    PrinterStream.Write(
        "\x12\x1B"
        "2 Title\r\n\x0C");
    const std::vector<std::string> files = platform::PrinterHostFiles();
    ASSERT_FALSE(files.empty()) << c.name;
    EXPECT_EQ(files[0], (dir_ / c.name).string());
    if (files.size() > 1) {
      EXPECT_EQ(fs::path(files[1]).parent_path(), dir_) << "beside it";
      EXPECT_TRUE(fs::exists(files[1]));
      EXPECT_FALSE(fs::exists(dir_ / c.name)) << c.name << ": not before the job is done";
    }
    EXPECT_TRUE(platform::ClosePrinter()) << c.name << ": " << platform::PrinterFailurePlace();
    EXPECT_EQ(ReadFile(dir_ / c.name).rfind(c.starts, 0), 0u) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
        << c.name << ": no temporary file left";
    fs::remove(dir_ / c.name);
  }
}

TEST_F(PrinterTest, ADeviceThatFailsLeavesNoFileAndSaysWhy) {
  // The document cannot be put in place: its name has become a folder.
  Start("out.pdf");
  PrinterStream.Write("text\x0C");
  fs::create_directory(dir_ / "out.pdf");
  EXPECT_FALSE(platform::ClosePrinter());
  EXPECT_EQ(platform::PrinterFailurePlace(), "close of LPT1 (out.pdf): Is a directory");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "only the folder: the temporary file is gone";
  EXPECT_EQ(platform::PrintoutNotice(), "");

  // The device cannot write its pages: the program learns it at its next write.
  Start("/dev/full", platform::DisplayKind::None, platform::PrinterFormat::Text);
  const platform::ProgramEnd end = EndOf([] {
    const std::string page = std::string(4000, 'x') + "\r\n\x0C";
    for (int i = 0; i < 4096; ++i)
      PrinterStream.Write(page);
  });
  EXPECT_EQ(end.report, "Runtime error 160 at write to LPT1 (/dev/full): No space left on device.");
}

TEST_F(PrinterTest, PdfThroughAPipe) {
  Start("|cat >piped.pdf", platform::DisplayKind::None, platform::PrinterFormat::Pdf);
  PrinterStream.Write("page\x0C");
  EXPECT_TRUE(platform::ClosePrinter()) << platform::PrinterFailurePlace();
  EXPECT_EQ(ReadFile(dir_ / "piped.pdf").rfind("%PDF-", 0), 0u);
  EXPECT_EQ(platform::PrintoutNotice(), "vorn: printout sent to |cat >piped.pdf");
}

TEST_F(PrinterTest, PrinterFilesThatCannotBeWrittenAreFoundBeforehand) {
  fs::create_directory(dir_ / "folder");
  std::ofstream(dir_ / "file") << "x";
  struct Case {
    std::string path;
    platform::PrinterFormat format;
    std::string problem;
  };
  const Case cases[] = {
      {(dir_ / "out.prn").string(), platform::PrinterFormat::Raw, ""},
      {(dir_ / "file").string(), platform::PrinterFormat::Pdf, ""},
      {"/dev/null", platform::PrinterFormat::Pdf, ""},
      {"/nonexist/dir/out.prn", platform::PrinterFormat::Raw, "No such file or directory"},
      {(dir_ / "file/out.prn").string(), platform::PrinterFormat::Raw, "Not a directory"},
      {(dir_ / "folder").string(), platform::PrinterFormat::Text, "Is a directory"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::PrinterFileProblem(c.path, c.format), c.problem) << c.path;
  EXPECT_EQ(platform::PrinterFilePath("./a/../out.pdf", "/work/x"), "/work/x/out.pdf");
  EXPECT_EQ(platform::PrinterFilePath("", "/work/x"), "/work/x/LPT1.PRN");
  EXPECT_EQ(platform::PrinterFilePath("|lpr", "/work/x"), "");
}

}  // namespace
