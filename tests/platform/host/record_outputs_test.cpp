/*
 * The record's outputs at the end of a run: the exit status that --verify
 * gives, as the program ends with it.
 */
#include "platform/host/record_outputs.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/machine/machine.h"
#include "platform/manifest/manifest_writer.h"
#include "tests/platform/manifest/manifest_records.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"

namespace platform {
namespace {

using manifest_testing::Disk;
using manifest_testing::File;

// One disk with README.TXT holding readme, to every sink given.
void RecordOneDisk(const std::vector<RecordSink*>& sinks, const std::string& readme) {
  const DiskRecord disk = Disk(1, "ONE");
  for (RecordSink* sink : sinks) {
    sink->DiskBegun(disk);
    sink->EntryRecorded(File(1, "\\", "README.TXT", readme));
    sink->DiskEnded(disk);
  }
}

TEST(RecordOutputs, VerifyGivesStatusOneForADifferenceOnAWholeRun) {
  testing_support::HostTree tree;
  {
    ManifestWriter before(tree.Path("before.csv"), ManifestFormat::Csv, 0);
    ASSERT_TRUE(before.Open());
    RecordOneDisk({&before}, "hello");
    before.RunEnded(true);
  }
  const struct {
    const char* what;
    std::string readme;
    bool complete;
    int status_before;
    int status_after;
  } rows[] = {
      {"the same", "hello", true, 0, 0},
      {"changed", "hello!", true, 0, 1},
      {"changed, ended early", "hello!", false, 0, 0},
      {"changed, a worse status", "hello!", true, 3, 3},
  };
  for (const auto& row : rows) {
    testing_support::FreshMachine();
    MachineConfig config;
    config.verify = tree.Path("before.csv");
    ASSERT_EQ(StartRecordOutputs(config, 0), "") << row.what;
    ASSERT_EQ(OpenRecordOutputs(), "") << row.what;
    RecordOneDisk(RecordOutputSinks(), row.readme);
    testing::internal::CaptureStderr();
    const int status = FinishRecordOutputs(row.complete, row.status_before);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, row.status_after) << row.what << ": " << said;
    AbandonRecordOutputs();
  }
}

}  // namespace
}  // namespace platform
