/*
 * The program on the virtual PC: start-up, the run stamps, runs, the run-again box,
 * the ends. A host tree stands for drive C:, keys come from a key feed that
 * pictures the screen at every wait, LPT1 prints into memory. Screen rows and
 * columns count from 1.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "listing/listing_state.h"
#include "options/options.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_state.h"
#include "platform/hostfs/host_drive.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/memory.h"
#include "platform/pc/program_end.h"
#include "platform/printer/printer_destinations.h"
#include "run/run_again.h"
#include "run/run_loop.h"
#include "run/run_stamps.h"
#include "run/run_state.h"
#include "tests/support/disk_images.h"
#include "tests/support/host_tree.h"
#include "tests/support/key_feed.h"
#include "tests/support/program_ending.h"
#include "tests/support/screen_pictures.h"
#include "tests/support/test_machine.h"
#include "tests/support/text_count.h"
#include "toolkit/failure_report.h"
#include "toolkit/video_detection.h"
#include "toolkit/window_stack.h"

namespace run {
namespace {

using listing::Listing;
using options::Options;
using testing_support::Count;
using testing_support::ScreenPicture;
using testing_support::Utc;

// Keys of one run that starts at "\" with the options as they stand and
// pauses once for each of the tree's three listed directories.
const std::string kRunFromRoot = "{End}   ";

class RunLoop : public ::testing::Test {
 protected:
  testing_support::ScopedTimeZone utc_{"UTC"};

  // The tree most tests walk: three directories with one entry each.
  void SmallTree() {
    tree.File("ROOT.TXT", 10);
    tree.File("A/ONE.TXT", 100);
    tree.File("B/TWO.TXT", 200);
  }

  // A fresh machine with drive C: on the tree, the program's arguments and keys.
  testing_support::KeyFeed& Start(const std::string& keys, std::vector<std::string> arguments = {},
                                  std::vector<platform::DriveLabel> labels = {{'C', "CATALOGUE"}},
                                  std::time_t now = Utc(1991, 3, 7, 9, 5)) {
    platform::MachineConfig config;
    config.start_directory = tree.Root();
    config.drives = {{'C', tree.Root()}};
    if (floppy_in_a)
      config.drives.push_back({'A', tree.Root()});
    if (!image_in_a.empty())
      config.drives.push_back({'A', image_in_a, true, 0});
    config.labels = std::move(labels);
    config.arguments = std::move(arguments);
    config.threads = threads;
    testing_support::FreshMachine(config);
    platform::pc_state.clock = std::make_unique<platform::FixedClock>(now);
    printer = &platform::UseMemoryPrinter();
    return testing_support::FeedKeys(keys);
  }

  static platform::ProgramEnd RunToEnd() { return testing_support::EndOf(RunProgram); }

  // The pictures taken while the options screen waited for its first key.
  static std::vector<ScreenPicture> OptionScreens(const testing_support::KeyFeed& keys) {
    std::vector<ScreenPicture> screens;
    const auto& pictures = keys.Pictures();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const bool options_screen =
          pictures[i].Text(1).find("VORN 5.0 By QAX/JOV") != std::string::npos;
      const bool previous_too =
          i > 0 && pictures[i - 1].Text(1).find("VORN 5.0 By QAX/JOV") != std::string::npos;
      if (options_screen && !previous_too)
        screens.push_back(pictures[i]);
    }
    return screens;
  }

  testing_support::HostTree tree;
  bool floppy_in_a = false;  // drive A: holds the tree too
  std::string image_in_a;    // or this disk image
  int threads = 0;           // the host drives' readers; 0: as many as the machine has
  platform::MemoryDestination* printer = nullptr;
};

TEST_F(RunLoop, StampsAreTakenFromTheDateAndTime) {
  struct Case {
    std::time_t now;
    const char *date, *time;
  };
  const Case cases[] = {
      {Utc(1991, 3, 7, 9, 5), "03/07/91", "09:05"},
      {Utc(2000, 1, 5, 0, 0), "01/05/00", "00:00"},
      {Utc(2000, 12, 31, 23, 59), "12/31/00", "23:59"},
  };
  for (const Case& c : cases) {
    Start("", {}, {}, c.now);
    EXPECT_EQ(MakeDateText(), c.date);
    EXPECT_EQ(MakeTimeText(), c.time);
  }
}

TEST_F(RunLoop, StartUpTakesStampsLabelAndPathShowsTheIntroAndOpensTheListingWindow) {
  Start(" ", {std::string(100, 'P')}, {{'C', "ARCHIVE1991"}});
  platform::SetTextAttribute(0x4E);
  StartUp();
  EXPECT_EQ(run::Run.StartDir, "C:\\");
  EXPECT_EQ(Listing.DateText, "03/07/91");
  EXPECT_EQ(Listing.TimeText, "09:05");
  EXPECT_EQ(options::VolumeLabel, "ARCHIVE1991");
  EXPECT_EQ(Options.CurrentPath, std::string(79, 'P'));
  EXPECT_TRUE(Options.Print);  // the option defaults are in force
  EXPECT_EQ(Listing.PageNumber, 1);
  EXPECT_EQ(Listing.PrinterLine, 0);
  EXPECT_EQ(run::Run.SavedTextAttr, 0x4E);
  EXPECT_EQ(run::Run.SavedTextMode, platform::CurrentTextMode());
  EXPECT_EQ(toolkit::WindowTextAttr, 0x1F);
  EXPECT_EQ(toolkit::WindowFrameAttr, 0x1F);
  EXPECT_EQ(toolkit::WorkingPage.TopWindow, 1);
  EXPECT_EQ(toolkit::WorkingPage.CurrentWindow.InnerTop, 2);
  EXPECT_EQ(toolkit::WorkingPage.CurrentWindow.InnerRight, 79);
  EXPECT_EQ(toolkit::WorkingPage.CurrentWindow.InnerBottom, 24);
  EXPECT_EQ(toolkit::WindowErrorHook, &toolkit::ReportWindowError);
}

TEST_F(RunLoop, WithoutArgumentOrLabelPathAndLabelStayEmpty) {
  Start(" ", {}, {});
  StartUp();
  EXPECT_TRUE(Options.CurrentPath.Empty());
  EXPECT_TRUE(options::VolumeLabel.Empty());
}

TEST_F(RunLoop, OneRunWalksTheTreeAndReturnsToTheStartDirectory) {
  tree.File("UTIL/A.COM", 10);
  tree.File("UTIL/OLD/B.COM", 10);
  tree.Dir("OTHER");
  // Root Directory flipped to No, so that the run starts at the argument.
  Start(" {Down}{Right}{End}  n", {"C:\\UTIL"});
  const platform::ProgramEnd end = RunToEnd();
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_TRUE(end.report.empty());
  EXPECT_EQ(Options.CurrentPath, "C:\\UTIL\\OLD");  // the last directory visited
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\");
  EXPECT_EQ(run::Run.TotalDirs, 2);
  EXPECT_EQ(run::Run.TotalFiles, 3);
  EXPECT_EQ(run::Run.TotalHidden, 0);
}

TEST_F(RunLoop, RelativeArgumentIsWalkedFromTheCurrentDirectory) {
  tree.Dir("UTIL/OLD");
  Start(" {Down}{Right}{End} n", {"util"});
  const platform::ProgramEnd end = RunToEnd();
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(Options.CurrentPath, "C:\\UTIL\\OLD");
  EXPECT_EQ(run::Run.TotalDirs, 2);
}

// However the start directory is typed, the run catalogues it by its DOS
// path: the same printout, every directory whose DOS path fits in 64
// characters entered (typed with its host name, the deepest path here would
// pass 64), and the drive shown where it was typed.
TEST_F(RunLoop, TypedFormsOfOneDirectoryGiveOneCatalogue) {
  const std::string below = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFF";  // 58 as DOS path
  tree.File("Long Directory Name/" + below + "/LAST.TXT", 5);
  tree.File("Long Directory Name/FIRST.TXT", 5);
  const std::string run_without_pauses = " {Down}{Right}{Down}{Down}{Down}{Down}{Right}{End}n";
  const std::vector<std::vector<std::string>> forms = {
      {"\\LONGDI~1", "\\Long Directory Name", "\\long directory name\\",
       "/Long Directory Name/AAAAAAAA/..", "\\\\LONGDI~1\\.", "\\LONGDI~1."},
      {"C:\\LONGDI~1", "c:\\long directory name", "C:/Long Directory Name/"},
  };
  for (const auto& same : forms) {
    std::string first_printout;
    for (const std::string& form : same) {
      SCOPED_TRACE(form);
      Start(run_without_pauses, {form});
      const platform::ProgramEnd end = RunToEnd();
      EXPECT_EQ(end.exit_code, 0) << end.message;
      EXPECT_EQ(run::Run.TotalDirs, 7);
      EXPECT_NE(printer->bytes.find("LAST    .TXT"), std::string::npos);
      if (first_printout.empty())
        first_printout = printer->bytes;
      EXPECT_EQ(printer->bytes, first_printout);
    }
    EXPECT_NE(first_printout.find(same.front() + "\r\n"), std::string::npos);
  }
}

TEST_F(RunLoop, ShowsTheIntroThenTheOptionsScreenWithThePathArgument) {
  SmallTree();
  auto& keys = Start(" {Esc}", {"C:\\UTIL"});
  RunToEnd();

  ASSERT_EQ(keys.Pictures().size(), 2u);
  const ScreenPicture& intro = keys.Pictures()[0];
  EXPECT_EQ(intro.Text(25, 29, 53), "Press any key to continue");
  EXPECT_EQ(intro.Text(3, 36, 43), "Vornakel");
  const ScreenPicture& options_screen = keys.Pictures()[1];
  EXPECT_EQ(options_screen.Text(10, 29, 35), "C:\\UTIL");

  auto& keys_without = Start(" {Esc}");
  RunToEnd();
  EXPECT_EQ(keys_without.Pictures()[1].Text(10, 29, 35), "       ");
}

TEST_F(RunLoop, ListsTheTreeInTheListingWindowWithTheCursorHidden) {
  SmallTree();
  auto& keys = Start(" " + kRunFromRoot + "n");
  RunToEnd();

  // intro, options screen, three pauses, the run-again box
  ASSERT_EQ(keys.Pictures().size(), 6u);
  const std::string titles[] = {"[ \\ ]", "[ \\A ]", "[ \\B ]"};
  for (int i = 0; i < 3; ++i) {
    const ScreenPicture& pause = keys.Pictures()[static_cast<std::size_t>(2 + i)];
    EXPECT_EQ(pause.Char(1, 1), 0xC9);
    EXPECT_EQ(pause.Attr(1, 1), 0x1F);
    EXPECT_EQ(pause.Text(1, 3, 2 + static_cast<int>(titles[i].size())), titles[i]);
    EXPECT_TRUE(pause.cursor_type & 0x2000) << "pause " << i;
  }
  EXPECT_EQ(keys.Pictures()[2].Text(3, 3, 14), "ROOT    .TXT");
}

// A directory without entries is visited and counted, but neither shown nor
// printed.
TEST_F(RunLoop, EmptyDirectoriesAreCountedButNotListed) {
  tree.Dir("PARENT/ONE");
  tree.Dir("PARENT/TWO");
  auto& keys = Start(" {End}  n");
  const platform::ProgramEnd end = RunToEnd();

  EXPECT_EQ(end.exit_code, 0);
  // intro, options screen, the pauses of \ and \PARENT, the run-again box
  ASSERT_EQ(keys.Pictures().size(), 5u);
  EXPECT_EQ(keys.Pictures()[3].Text(1, 3, 13), "[ \\PARENT ]");
  EXPECT_TRUE(keys.Pictures()[4].Shows("Run VORN Again?"));
  EXPECT_EQ(run::Run.TotalDirs, 4);
  EXPECT_EQ(run::Run.TotalFiles, 3);
  EXPECT_NE(printer->bytes.find("\\parent"), std::string::npos);
  EXPECT_EQ(printer->bytes.find("\\parent\\"), std::string::npos);
}

TEST_F(RunLoop, RunAgainBoxAsksAndTheAnswerDecides) {
  SmallTree();
  struct Case {
    std::string answer;
    int runs;
  };
  const Case cases[] = {{"n", 1},
                        {"N", 1},
                        {"{Enter}", 1},
                        {"{Esc}", 1},
                        {"yn" + kRunFromRoot + "n", 2},
                        {"Yy" + kRunFromRoot + "n", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    auto& keys = Start(" " + kRunFromRoot + c.answer);
    const platform::ProgramEnd end = RunToEnd();

    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.message, "");
    EXPECT_EQ(keys.KeysLeft(), 0u);
    EXPECT_EQ(OptionScreens(keys).size(), static_cast<std::size_t>(c.runs));
    const ScreenPicture& box = keys.Pictures()[5];
    EXPECT_EQ(box.Text(7, 19, 39), "Run VORN Again? [y,N]");
    EXPECT_EQ(box.Attr(7, 19), 0x3F);
    EXPECT_EQ(box.Char(5, 10), 0xC9);
    EXPECT_EQ(box.Attr(5, 10), 0x3E);
  }
}

// Each run counts its own files, hidden files and directories.
TEST_F(RunLoop, EveryRunStartsItsTotalsAfresh) {
  SmallTree();
  tree.File("A/.hidden", 1);
  Start(" " + kRunFromRoot + "yn" + kRunFromRoot + "n");
  RunToEnd();
  EXPECT_EQ(Count(printer->bytes, "Total Number of Files        =       6"), 2u);
  EXPECT_EQ(Count(printer->bytes, "Total Number of Hidden Files =       1"), 2u);
  EXPECT_EQ(Count(printer->bytes, "Total Number of Directories  =       3"), 2u);
}

TEST_F(RunLoop, SecondAnswerRestartsPageNumbersOrKeepsThem) {
  SmallTree();
  // Kept: the second run goes on with the page in progress.
  Start(" " + kRunFromRoot + "yn" + kRunFromRoot + "n");
  RunToEnd();
  EXPECT_EQ(Count(printer->bytes, " Page"), 1u);
  EXPECT_EQ(Listing.PageNumber, 2);

  // Restarted: the page in progress is ejected (the design printed the new
  // page 1 on the same sheet), and the second run's first header is page 1
  // at the top of the next sheet, with no further form feed or blank line.
  Start(" " + kRunFromRoot + "yy" + kRunFromRoot + "n");
  RunToEnd();
  const std::string& printed = printer->bytes;
  EXPECT_EQ(Count(printed, "03/07/91  09:05 Page  1\r\n"), 2u);
  EXPECT_EQ(Count(printed, "\x0C"), 2u);  // the restart's eject and the last page's
  const auto second_title = printed.find(" VORN 5.0", printed.find("Page  1") + 1);
  const auto eject = printed.rfind('\x0C', second_title);
  ASSERT_NE(eject, std::string::npos);
  EXPECT_EQ(printed.substr(eject, second_title - eject).find("\r\n"), std::string::npos);
  EXPECT_GT(eject, printed.find("Total Number of Directories"));
}

// "y" to the restart with nothing on the paper sends nothing.
TEST_F(RunLoop, RestartWithNoPageInProgressEjectsNothing) {
  Start("yy");
  toolkit::InitVideo();
  toolkit::InitWindows(0x1F, true);
  EXPECT_TRUE(AskRunAgain());
  EXPECT_EQ(printer->bytes, "");
}

TEST_F(RunLoop, AskRunAgainLeavesAnExtendedKeysScanCode) {
  SmallTree();
  struct Case {
    std::string keys;
    bool again;
    std::uint16_t page_number;
    std::uint8_t printer_line;
  };
  const Case cases[] = {
      {"n", false, 5, 40}, {"{Up}", false, 5, 40}, {"yn", true, 5, 40},
      {"yY", true, 1, 0},  {"y{Up}", true, 5, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Start(c.keys);
    toolkit::InitVideo();
    toolkit::InitWindows(0x1F, true);
    Listing.PageNumber = 5;
    Listing.PrinterLine = 40;

    EXPECT_EQ(AskRunAgain(), c.again);
    EXPECT_EQ(Listing.PageNumber, c.page_number);
    EXPECT_EQ(Listing.PrinterLine, c.printer_line);
    const bool extended = c.keys.find("{Up}") != std::string::npos;
    EXPECT_EQ(platform::pc_state.keyboard.scan_code_pending, extended);
    // The box is gone again.
    EXPECT_EQ(testing_support::TakePicture().Text(6, 10, 49), std::string(40, ' '));
  }
}

// A second floppy run on the page in progress announces the floppy there,
// before its listing; one that restarts the page numbers begins a new page,
// whose header names the floppy.
TEST_F(RunLoop, FloppyRunAnnouncesTheFloppyOnThePageInProgress) {
  SmallTree();
  floppy_in_a = true;
  // Floppy Yes, the name DISK01; the run starts at A:\.
  const std::string first_run = " {Right}{Down}DISK01{Enter}" + kRunFromRoot;
  const std::string name_line = std::string(82, '-') + "> DISK01\r\n";
  for (const std::string restart : {"n", "y"}) {
    SCOPED_TRACE(restart);
    Start(first_run + "y" + restart + kRunFromRoot + "n");
    EXPECT_EQ(RunToEnd().exit_code, 0);
    const std::string& printed = printer->bytes;
    EXPECT_EQ(Count(printed, " Page"), restart == "y" ? 2u : 1u);
    ASSERT_EQ(Count(printed, name_line), 2u);
    const auto second_name_line = printed.find(name_line, printed.find(name_line) + 1);
    EXPECT_GT(second_name_line, printed.find("Total Number of Files"));
    EXPECT_LT(second_name_line,
              printed.find("ROOT    .TXT", printed.find("Total Number of Files")));
  }
}

TEST_F(RunLoop, CursorKeyAtTheSecondQuestionReachesTheOptionsScreenAsUp) {
  SmallTree();
  // Up ends the Floppy field at once; the next field edited is Sort By
  // Extensions.
  auto& keys = Start(" " + kRunFromRoot + "y{Up}{End}   n");
  RunToEnd();

  const std::vector<ScreenPicture> screens = OptionScreens(keys);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].Text(6, 37, 44), "(Yes,No)");
  EXPECT_EQ(screens[1].Text(17, 37, 44), "(Yes,No)");
  EXPECT_EQ(screens[1].Text(6, 37, 44), "        ");
  EXPECT_EQ(Listing.PageNumber, 2);
}

TEST_F(RunLoop, PathRowShowsTheLastDirectoryOfTheRun) {
  SmallTree();
  auto& keys = Start(" " + kRunFromRoot + "yn{Esc}");
  RunToEnd();
  const std::vector<ScreenPicture> screens = OptionScreens(keys);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[1].Text(10, 29, 31), "\\B ");
}

// Every end ejects the page in progress, whatever the last run's Print
// option (the design ejected only at a normal end after a printed run, and
// so left the last page in the printer after Esc).
TEST_F(RunLoop, EveryEndEjectsAPageInProgress) {
  SmallTree();
  struct Case {
    const char* name;
    std::string keys;
    std::size_t form_feeds;
  };
  const Case cases[] = {
      {"normal end", " " + kRunFromRoot + "n", 1},
      {"Esc on the first screen", " {Esc}", 0},
      {"Esc after a printed run", " " + kRunFromRoot + "yn{Esc}", 1},
      {"a last run with Print off", " " + kRunFromRoot + "yn{Down}{Down}{Right}{End}   n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.keys);
    const platform::ProgramEnd end = RunToEnd();
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(Count(printer->bytes, "\x0C"), c.form_feeds);
    if (c.form_feeds > 0) {
      EXPECT_EQ(printer->bytes.back(), '\x0C');
    } else {
      EXPECT_EQ(printer->bytes, "");
    }
  }
}

// A printed run that puts nothing on paper (an empty tree, Print Totals off:
// five rows down from Floppy) sends no form feed either, so no printout.
TEST_F(RunLoop, NothingOnThePaperNoEject) {
  Start(" {Down}{Down}{Down}{Down}{Down}{Right}{End}n");
  EXPECT_EQ(RunToEnd().exit_code, 0);
  EXPECT_EQ(printer->bytes, "");
}

// A directory the walk cannot enter leaves the catalogue whole otherwise
// (totals, eject, exit lines), and the program ends with status 1 and a
// message for standard error; the misses of every run count.
TEST_F(RunLoop, SkippedDirectoriesEndWithStatus1AndTheMessage) {
  // From "\\" the path of the eighth level passes 64 characters.
  std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH";
  tree.Dir(deep);
  tree.File("ROOT.TXT", 10);
  const std::string run_without_pauses = "{Down}{Down}{Down}{Down}{Right}{End}";
  struct Case {
    std::string keys;
    std::string first_line;
  };
  const Case cases[] = {
      {" " + run_without_pauses + "n",
       "vorn: the catalogue is not complete: 1 directory was skipped\n"},
      {" " + run_without_pauses + "yn{End}n",
       "vorn: the catalogue is not complete: 2 directories were skipped\n"},
      {" " + run_without_pauses + "yn{Esc}",
       "vorn: the catalogue is not complete: 1 directory was skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Start(c.keys);
    const platform::ProgramEnd end = RunToEnd();
    EXPECT_EQ(end.exit_code, 1);
    EXPECT_EQ(end.report, "");
    EXPECT_EQ(end.message.substr(0, c.first_line.size()), c.first_line);
    EXPECT_NE(end.message.find("vorn:   " + tree.Path(deep) + ": "), std::string::npos);
    EXPECT_NE(end.message.find("--drive D=" + tree.Path(deep.substr(0, deep.size() - 9))),
              std::string::npos);
    EXPECT_NE(printer->bytes.find("Total Number of Directories  =       9"), std::string::npos);
    EXPECT_EQ(printer->bytes.back(), '\x0C');
    EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\");
  }
}

// What a run could not catalogue is on its paper: a directory too deep, one
// removed during the walk and one that may not be read, each with its
// reason after the totals; the one not read also under its own heading in
// the listing. The message says where the full list is. Root reads every
// directory, so the program runs in a child that has given up root's rights.
TEST_F(RunLoop, WhatWasNotCataloguedIsOnThePaper) {
  tree.Dir("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH");
  tree.File("ROOT.TXT", 10);
  tree.Dir("GONE");
  tree.File("LOCKED/INSIDE.TXT", 1);
  tree.Chmod("LOCKED", 0311);  // enterable, not readable
  tree.Chmod("", 0777);
  const auto run_without_root = [&] {
    testing_support::GiveUpRoot();
    Start("");
    // \ and the seven levels pause; GONE goes at the first pause.
    testing_support::FeedKeys(" {End}        n", [&](std::size_t handed_out) {
      if (handed_out == 2)
        std::filesystem::remove(tree.Path("GONE"));
    });
    const platform::ProgramEnd end = RunToEnd();
    const std::string& paper = printer->bytes;
    const std::string section =
        "Total Number of Directories  =      11\r\n\x12\x1B"
        "2\r\n\x0F\x1B"
        "0" +
        std::string(50, '=') +
        "\r\n"
        "Directories Not Catalogued   =       3\r\n"
        "too deep                 "
        "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH\r\n"
        "removed during the walk  \\GONE\r\n"
        "no permission            \\LOCKED\r\n"
        "\x12\x1B"
        "2\x0C";
    const std::string unread_heading =
        "\r\n\\locked\r\nNot read: no permission to read this directory\r\n\x12\x1B"
        "2";
    const bool ok =
        end.exit_code == 1 && paper.size() > section.size() &&
        paper.compare(paper.size() - section.size(), section.size(), section) == 0 &&
        paper.find(unread_heading) != std::string::npos &&
        end.message.find("vorn:   " + tree.Path("LOCKED") +
                         ": could not be read (no permission), listed as empty\n") !=
            std::string::npos &&
        end.message.find("vorn: the printout lists every one of them, at the end of its run") !=
            std::string::npos;
    std::fprintf(stderr, "status %d\n%s\n--- paper:\n%s\n", end.exit_code, end.message.c_str(),
                 paper.c_str());
    std::_Exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run_without_root(), ::testing::ExitedWithCode(0), "");
}

// A directory the host refuses to open for a reason of its own is named,
// in the message and on paper, with the system's reason; one removed just
// before the walk enters it keeps its guess. Both are named by their host
// names. No descriptor is left when the walk opens ZZ...: the limit on
// open files falls to those already open.
TEST_F(RunLoop, ADirectoryNotEnteredIsBlamedOnTheHostsOwnReason) {
  tree.File("ROOT.TXT", 10);
  tree.Dir("Gone Dir");
  tree.Dir("Zz No Descriptors");
  // Readers closing descriptors meanwhile would free one below the limit.
  threads = 1;
  Start(" {Down}{Down}{Down}{Down}{Right}{End}n");
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  auto& volume = static_cast<platform::HostDrive&>(*platform::dos_state.drives['C' - 'A'].volume);
  volume.before_open = [&](std::string_view host_name) {
    if (host_name == "Gone Dir")
      std::filesystem::remove(tree.Path("Gone Dir"));
    if (host_name == "Zz No Descriptors") {
      const int lowest_free = dup(0);
      close(lowest_free);
      limit.rlim_cur = static_cast<rlim_t>(lowest_free);
      setrlimit(RLIMIT_NOFILE, &limit);
    }
  };
  const platform::ProgramEnd end = RunToEnd();
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(end.exit_code, 1);
  EXPECT_NE(end.message.find("vorn:   " + tree.Path("Gone Dir") +
                             ": skipped, it could not be entered (gone or renamed since it was "
                             "listed?)\n"),
            std::string::npos)
      << end.message;
  EXPECT_NE(end.message.find("vorn:   " + tree.Path("Zz No Descriptors") +
                             ": skipped, it could not be entered (Too many open files)\n"),
            std::string::npos)
      << end.message;
  EXPECT_NE(printer->bytes.find("Directories Not Catalogued   =       2\r\n"
                                "removed during the walk  \\GONEDI~1\r\n"
                                "Too many open files      \\ZZNODE~1\r\n"),
            std::string::npos)
      << printer->bytes;
}

// A directory on a disk image whose cluster chain breaks keeps what can be
// read, as DOS and mdir do: the entries of its first two clusters (30 of
// its 60 files) are listed and printed under a line that says so, and it is
// reported damaged after the totals.
TEST_F(RunLoop, ADamagedDirectoryKeepsWhatCanBeRead) {
  testing_support::ImageContent content;
  content.directories = {"SUB"};
  for (int i = 0; i < 60; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "SUB/F%02d.TXT", i);
    content.files.push_back({name, "", Utc(1991, 3, 7, 9, 5), ""});
  }
  const std::string image = testing_support::MakeFloppy(tree, "broken.img", 1440, content);
  const std::vector<std::uint32_t> chain = testing_support::ImageClusters(image, "SUB");
  ASSERT_EQ(chain.size(), 4u);  // 62 entries with "." and "..", 16 to a cluster
  // The second cluster's FAT entry (12 bits, the first FAT at byte 512) marks it free.
  const std::uint64_t at = 512 + chain[1] + chain[1] / 2;
  std::vector<std::uint8_t> bytes = testing_support::ReadFileBytes(image);
  if ((chain[1] & 1) != 0) {
    bytes[at] &= 0x0F;
    bytes[at + 1] = 0;
  } else {
    bytes[at] = 0;
    bytes[at + 1] &= 0xF0;
  }
  testing_support::WriteFileBytes(image, bytes);

  image_in_a = image;
  Start(" {Right}{Down}{Down}{Down}{Down}{Down}{Right}{End}n");
  const platform::ProgramEnd end = RunToEnd();
  EXPECT_EQ(end.exit_code, 1);
  EXPECT_NE(end.message.find("vorn:   " + image +
                             ":\\SUB: damaged on the disk image; what could be read is listed"),
            std::string::npos)
      << end.message;
  const std::string& paper = printer->bytes;
  EXPECT_NE(paper.find("\r\na:\\sub\r\nDamaged on the disk image: only the entries before the "
                       "damage are listed\r\nF00     .TXT"),
            std::string::npos);
  EXPECT_NE(paper.find("F29     .TXT"), std::string::npos);
  EXPECT_EQ(paper.find("F30     .TXT"), std::string::npos);
  EXPECT_NE(paper.find("Total Number of Files        =      31\r\n"), std::string::npos);
  EXPECT_NE(paper.find("Directories Not Catalogued   =       1\r\n"
                       "damaged on the image     A:\\SUB\r\n"),
            std::string::npos);
}

// Files whose contents cannot be read whole are on the paper after the
// totals, each run that finds them, with the reason and the DOS path: one
// on a sector its ImageDisk image records bad (found by the search), one
// whose chain meets a free cluster (found by the record's reading, which
// --index asks for). The closing message names each once.
TEST_F(RunLoop, DamagedFilesAreOnThePaperAndNamedOnce) {
  testing_support::ImageContent content;
  content.files = {{"DATA.BIN", std::string(3000, 'd'), Utc(1991, 3, 7, 9, 5), ""},
                   {"LOST.TXT", std::string(1500, 'l'), Utc(1991, 3, 7, 9, 5), ""},
                   {"GOOD.TXT", "fine", Utc(1991, 3, 7, 9, 5), ""}};
  const std::string raw = testing_support::MakeFloppy(tree, "raw.img", 1440, content);
  const std::vector<std::uint32_t> data = testing_support::ImageClusters(raw, "DATA.BIN");
  const std::vector<std::uint32_t> lost = testing_support::ImageClusters(raw, "LOST.TXT");
  // The FAT entry of LOST.TXT's second cluster cleared (12 bits, the first
  // FAT at byte 512): its chain meets a free cluster there.
  const std::uint64_t at = 512 + lost[1] + lost[1] / 2;
  std::vector<std::uint8_t> bytes = testing_support::ReadFileBytes(raw);
  if ((lost[1] & 1) != 0) {
    bytes[at] &= 0x0F;
    bytes[at + 1] = 0;
  } else {
    bytes[at] = 0;
    bytes[at + 1] &= 0xF0;
  }
  testing_support::WriteFileBytes(raw, bytes);
  image_in_a = testing_support::ConvertImage(raw, tree.Path("damaged.imd"), "imd");
  // 18 sectors a track, 2 heads; data sectors from 33 (cluster 2).
  const std::uint32_t bad_sector = 33 + data[4] - 2;
  const std::uint32_t track = bad_sector / 18;
  testing_support::MarkImdSectorBad(image_in_a, static_cast<int>(track / 2),
                                    static_cast<int>(track % 2),
                                    static_cast<int>(bad_sector % 18 + 1));

  // Two runs of the disk, both printed.
  Start(" {Right}{Down}{Down}{Down}{Down}{Down}{Right}{End}yn{End}n");
  platform::machine.config.index = true;
  const platform::ProgramEnd end = RunToEnd();
  EXPECT_EQ(end.exit_code, 1);
  const std::string bad_reason =
      "bad sector " + std::to_string(bad_sector) + " in cluster " + std::to_string(data[4]);
  const std::string chain_reason =
      "the chain meets a free cluster after cluster " + std::to_string(lost[1]);
  const std::size_t reason_columns = chain_reason.size() + 1;
  const std::string section =
      "Total Number of Directories  =       1\r\n\x12\x1B"
      "2\r\n\x0F\x1B"
      "0" +
      std::string(50, '=') + "\r\nDamaged Files                =       2\r\n" + bad_reason +
      std::string(reason_columns - bad_reason.size(), ' ') + "A:\\DATA.BIN\r\n" + chain_reason +
      " A:\\LOST.TXT\r\n\x12\x1B"
      "2";
  EXPECT_EQ(Count(printer->bytes, section), 2u) << printer->bytes;
  EXPECT_EQ(end.message.rfind("vorn: 2 files are damaged on their disk images", 0), 0u)
      << end.message;
  EXPECT_EQ(Count(end.message, "DATA.BIN"), 1u) << end.message;
  EXPECT_EQ(Count(end.message, "LOST.TXT"), 1u) << end.message;
  EXPECT_NE(end.message.find(image_in_a + ":\\DATA.BIN: " + bad_reason), std::string::npos);
}

TEST_F(RunLoop, GivesTheScreenBackInTheModeAndAttributeItFound) {
  SmallTree();
  for (const std::string& keys : {" " + kRunFromRoot + "n", std::string(" {Esc}")}) {
    SCOPED_TRACE(keys);
    Start(keys);
    platform::SetTextAttribute(0x4E);
    const std::uint16_t mode = platform::CurrentTextMode();
    RunToEnd();

    EXPECT_EQ(platform::CurrentTextMode(), mode);
    EXPECT_EQ(platform::TextAttribute(), 0x4E);
    const ScreenPicture screen = testing_support::TakePicture();
    for (int row = 1; row <= 25; ++row) {
      ASSERT_EQ(screen.Text(row), std::string(80, ' ')) << "row " << row;
      for (int column = 1; column <= 80; ++column)
        ASSERT_EQ(screen.Attr(row, column), 0x4E);
    }
  }
}

TEST_F(RunLoop, StartDirectoryThatCannotBeEnteredAgainEndsWithTheRunTimeError) {
  SmallTree();
  Start(" " + kRunFromRoot);
  StartUp();
  run::Run.StartDir = "C:\\GONE";
  try {
    RunOnce();
    FAIL() << "the run came back";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 3);
    EXPECT_EQ(end.report,
              "Runtime error 003 at change of directory to C:\\GONE (" + tree.Root() + "/GONE).");
  }
  // Nothing of the program's end ran: the listing window is still open.
  EXPECT_EQ(toolkit::WorkingPage.TopWindow, 1);
}

// The first picture at or after from that shows text at (row, column), or -1.
int FindPicture(const std::vector<ScreenPicture>& pictures, std::size_t from, int row, int column,
                const std::string& text) {
  for (std::size_t i = from; i < pictures.size(); ++i) {
    const int last = column + static_cast<int>(text.size()) - 1;
    if (pictures[i].Text(row, column, last) == text)
      return static_cast<int>(i);
  }
  return -1;
}

TEST_F(RunLoop, EscSaysWhyThenTheListingWindowShowsTheErrorLine) {
  SmallTree();
  Start(" {Esc}");
  const auto& display = testing_support::PictureEveryWrite(Utc(1991, 3, 7, 9, 5));
  RunToEnd();

  const auto& pictures = display.Pictures();
  const int aborting = FindPicture(pictures, 0, 13, 24, "Escape Pressed - Program Aborting");
  ASSERT_GE(aborting, 0);
  const int error_line = FindPicture(pictures, static_cast<std::size_t>(aborting), 13, 26,
                                     "Vornakel Exiting Due to Error");
  ASSERT_GE(error_line, 0);
  EXPECT_EQ(pictures[static_cast<std::size_t>(error_line)].Char(1, 1), 0xC9);  // the listing window
}

TEST_F(RunLoop, NormalEndShowsTheExitLinesBeforeTheScreenIsGivenBack) {
  SmallTree();
  Start(" " + kRunFromRoot + "n");
  const auto& display = testing_support::PictureEveryWrite(Utc(1991, 3, 7, 9, 5));
  RunToEnd();

  const auto& pictures = display.Pictures();
  const int lines = FindPicture(pictures, 0, 15, 2, "Current Path  = \\ ");
  ASSERT_GE(lines, 0);
  const ScreenPicture& picture = pictures[static_cast<std::size_t>(lines)];
  EXPECT_EQ(picture.Text(11, 2, 27), "Disk Volume   = CATALOGUE ");
  EXPECT_EQ(picture.Text(13, 2, 18), "Current Drive = C");
  EXPECT_EQ(picture.Attr(11, 2), 0x1F);
  EXPECT_FALSE(picture.Shows("Run VORN Again?"));
}

class ExitLines : public RunLoop {
 protected:
  void OpenListingWindow() {
    SmallTree();
    Start("");
    toolkit::InitVideo();
    toolkit::InitWindows(0x1F, true);
    toolkit::OpenWindow(1, 1, 25, 80, 0x1F, 0x1F, 3, 26);
    options::VolumeLabel = "CATALOGUE";
  }
};

TEST_F(ExitLines, NameVolumeDriveAndPathAfterGoingBackToTheStartDirectory) {
  OpenListingWindow();
  run::Run.StartDir = "C:\\A";
  ASSERT_EQ(platform::ChangeDirectory("\\B"), 0);

  WriteExitLines(false);

  const ScreenPicture screen = testing_support::TakePicture();
  EXPECT_EQ(screen.Line(11),
            "\xBA"
            "Disk Volume   = CATALOGUE" +
                std::string(53, ' ') + "\xBA");
  EXPECT_EQ(screen.Text(13, 2, 18), "Current Drive = C");
  EXPECT_EQ(screen.Text(15, 2, 20), "Current Path  = \\A ");
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\A");
}

TEST_F(ExitLines, AfterAnErrorOnlyTheErrorLineAndTheDirectoryStays) {
  OpenListingWindow();
  run::Run.StartDir = "C:\\";
  ASSERT_EQ(platform::ChangeDirectory("\\B"), 0);

  WriteExitLines(true);

  const ScreenPicture screen = testing_support::TakePicture();
  // 29 characters centred in columns 2-79.
  EXPECT_EQ(screen.Text(13, 26, 54), "Vornakel Exiting Due to Error");
  EXPECT_FALSE(screen.Shows("Disk Volume"));
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\B");
}

}  // namespace
}  // namespace run
