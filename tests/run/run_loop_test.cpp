// Start-up and one run of the program on a host tree, and the run stamps.
#include "run/run_loop.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "listing/listing_state.h"
#include "options/options.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/program_end.h"
#include "run/run_stamps.h"
#include "run/run_state.h"
#include "tests/run/host_tree.h"
#include "tests/support/test_machine.h"

namespace run {
namespace {

using listing::Listing;
using options::Options;

std::time_t UtcMoment(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return timegm(&tm);
}

class RunLoop : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::UseUtc(); }

  void StartMachine(std::vector<std::string> arguments,
                    std::vector<platform::DriveLabel> labels = {},
                    std::time_t now = UtcMoment(1991, 3, 7, 9, 5)) {
    platform::MachineConfig config;
    config.start_directory = tree.Root().string();
    config.drives = {{'C', tree.Root().string()}};
    config.labels = std::move(labels);
    config.arguments = std::move(arguments);
    testing_support::FreshMachine(config);
    platform::machine.clock = std::make_unique<platform::FixedClock>(now);
  }

  // Runs the program to its end.
  platform::ProgramEnd RunToEnd() {
    try {
      RunProgram();
    } catch (const platform::ProgramEnd& end) {
      return end;
    }
  }

  testing_support::HostTree tree;
};

TEST_F(RunLoop, StampsAreTakenFromTheDateAndTime) {
  struct Case {
    std::time_t now;
    const char *date, *time;
  };
  const Case cases[] = {
      {UtcMoment(1991, 3, 7, 9, 5), "03/07/91", "09:05"},
      {UtcMoment(2000, 1, 5, 0, 0), "01/05/00", "00:00"},
      {UtcMoment(2000, 12, 31, 23, 59), "12/31/00", "23:59"},
  };
  for (const Case& c : cases) {
    StartMachine({}, {}, c.now);
    EXPECT_EQ(MakeDateText(), c.date);
    EXPECT_EQ(MakeTimeText(), c.time);
  }
}

TEST_F(RunLoop, StartUpTakesStampsLabelAndPath) {
  StartMachine({std::string(100, 'P')}, {{'C', "ARCHIVE1991"}});
  StartUp();
  EXPECT_EQ(run::Run.StartDir, "C:\\");
  EXPECT_EQ(Listing.DateText, "03/07/91");
  EXPECT_EQ(Listing.TimeText, "09:05");
  EXPECT_EQ(options::VolumeLabel, "ARCHIVE1991");
  EXPECT_EQ(Options.CurrentPath, std::string(79, 'P'));
  EXPECT_TRUE(Options.Print);  // the option defaults are in force
  EXPECT_EQ(Listing.PageNumber, 1);
  EXPECT_EQ(Listing.PrinterLine, 0);
}

TEST_F(RunLoop, WithoutArgumentOrLabel) {
  StartMachine({});
  StartUp();
  EXPECT_TRUE(Options.CurrentPath.Empty());
  EXPECT_TRUE(options::VolumeLabel.Empty());
}

TEST_F(RunLoop, OneRunWalksTheTreeAndReturnsToTheStartDirectory) {
  tree.File("UTIL/A.COM", 10);
  tree.File("UTIL/OLD/B.COM", 10);
  tree.Dir("OTHER");
  StartMachine({"C:\\UTIL"});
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
  StartMachine({"util"});
  const platform::ProgramEnd end = RunToEnd();
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(Options.CurrentPath, "C:\\UTIL\\OLD");
  EXPECT_EQ(run::Run.TotalDirs, 2);
}

TEST_F(RunLoop, StartPathThatCannotBeEnteredEndsWithTheRunTimeError) {
  tree.File("PLAIN.TXT");
  for (const char* start : {"C:\\NOPE", "PLAIN.TXT", "Q:\\"}) {
    StartMachine({start});
    const platform::ProgramEnd end = RunToEnd();
    EXPECT_EQ(end.exit_code, 3) << start;
    EXPECT_EQ(end.report,
              std::string("Runtime error 003 at change of directory to ") + start + ".");
    EXPECT_TRUE(end.message.empty());
    EXPECT_EQ(run::Run.TotalFiles, 0);
  }
}

}  // namespace
}  // namespace run
