/*
 * The record of a run as the program feeds it: one disk per run, named by
 * its Floppy Name or its drive and label, each entry with the page its line
 * was printed on, and the page a disk's printout starts on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/printer/printer_destinations.h"
#include "platform/record/record_keeper.h"
#include "run/run_loop.h"
#include "tests/support/host_tree.h"
#include "tests/support/key_feed.h"
#include "tests/support/program_ending.h"
#include "tests/support/test_machine.h"

namespace run {
namespace {

using testing_support::Utc;

class Collect : public platform::RecordSink {
 public:
  bool WantsPages() const override { return true; }
  void EntryRecorded(const platform::EntryRecord& entry) override { entries.push_back(entry); }
  void DiskEnded(const platform::DiskRecord& disk) override { disks.push_back(disk); }
  void RunEnded(bool complete) override { ended.push_back(complete); }

  std::uint32_t PageOf(const std::string& name) const {
    for (const auto& entry : entries) {
      if (entry.entry.Name == name)
        return entry.page;
    }
    return 99999;
  }

  std::vector<platform::EntryRecord> entries;
  std::vector<platform::DiskRecord> disks;
  std::vector<bool> ended;
};

class RunRecord : public ::testing::Test {
 protected:
  testing_support::ScopedTimeZone utc_{"UTC"};

  platform::ProgramEnd Run(const std::string& keys) {
    platform::MachineConfig config;
    config.start_directory = tree.Root();
    config.drives = {{'C', tree.Root()}, {'A', tree.Root()}};
    config.labels = {{'C', "CATALOGUE"}};
    testing_support::FreshMachine(config);
    platform::pc_state.clock = std::make_unique<platform::FixedClock>(Utc(1991, 3, 7, 9, 5));
    platform::UseMemoryPrinter();
    platform::AddRecordSink(&sink);
    testing_support::FeedKeys(keys);
    return testing_support::EndOf(RunProgram);
  }

  testing_support::HostTree tree;
  Collect sink;
};

// Intro; Prompts During Print No; End; then the run-again answers.
const std::string kPrintedRun = " {Down}{Down}{Down}{Down}{Right}{End}";

TEST_F(RunRecord, EachEntryCarriesThePageItsLineWasPrintedOn) {
  // 200 files and a directory in the root take 101 rows: rows 1 to 71 on
  // page 1, the rest on page 2, read down the left column first (row 71
  // holds F071 and F172, row 72 F072 and F173).
  for (int i = 1; i <= 200; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d", i);
    tree.File(name, 1);
  }
  tree.File("SUB/LAST.TXT", 1);
  Run(kPrintedRun + "n");

  ASSERT_EQ(sink.disks.size(), 1u);
  EXPECT_EQ(sink.disks[0].name, "C: CATALOGUE");
  EXPECT_EQ(sink.disks[0].first_page, 1u);
  EXPECT_EQ(sink.disks[0].files, 201u);
  EXPECT_EQ(sink.PageOf("F001"), 1u);
  EXPECT_EQ(sink.PageOf("F071"), 1u);
  EXPECT_EQ(sink.PageOf("F172"), 1u);
  EXPECT_EQ(sink.PageOf("F072"), 2u);
  EXPECT_EQ(sink.PageOf("F173"), 2u);
  EXPECT_EQ(sink.PageOf("SUB"), 2u);
  EXPECT_EQ(sink.PageOf("LAST.TXT"), 2u);
  EXPECT_EQ(sink.ended, std::vector<bool>{});  // told by the host's stop, not the program
}

TEST_F(RunRecord, EachRunIsADiskAndAnUnprintedRunHasNoPages) {
  tree.File("ONE.TXT", 1);
  // A printed run, then one with Floppy Yes, a name and Print No (its listing pauses once).
  Run(kPrintedRun + "yn{Right}{Down}SECOND{Down}{Down}{Right}{End} n");

  ASSERT_EQ(sink.disks.size(), 2u);
  EXPECT_EQ(sink.disks[0].number, 1u);
  EXPECT_EQ(sink.disks[1].number, 2u);
  EXPECT_EQ(sink.disks[1].name, "SECOND");
  EXPECT_EQ(sink.disks[0].first_page, 1u);
  EXPECT_EQ(sink.disks[1].first_page, 0u);
  ASSERT_EQ(sink.entries.size(), 2u);
  EXPECT_EQ(sink.entries[0].page, 1u);
  EXPECT_EQ(sink.entries[1].page, 0u);
}

}  // namespace
}  // namespace run
