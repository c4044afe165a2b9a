/*
 * The row pipeline with a sink of the test's own: records reach the batch
 * writer in order across batches, with or without a thread; several
 * pipelines run at once and all rest for a signal; a fork while one runs.
 * Run under ThreadSanitizer with the tsan preset.
 */
#include "platform/pipeline/record_pipeline.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos_names.h"
#include "tests/platform/manifest/manifest_records.h"

namespace platform {
namespace {

using manifest_testing::File;

// What a batch writer read, one line a record; counted as it goes.
struct Sink {
  std::vector<std::string> lines;
  std::atomic<int> entries{0};

  RecordPipeline::BatchWriter Writer() {
    return [this](BatchReader& batch) {
      for (;;) {
        switch (batch.Next()) {
          case BatchReader::Item::Entry:
            lines.push_back(batch.Entry().directory + " " + batch.Entry().entry.Name.Str() + " " +
                            batch.Entry().details.long_name);
            ++entries;
            break;
          case BatchReader::Item::Mark:
            lines.push_back("mark " + std::to_string(batch.Mark()));
            break;
          case BatchReader::Item::End:
            return;
        }
      }
    };
  }
};

// Adds count entries in a few directories (more than one batch holds when
// count is large), names with a long name before the first, and a mark
// after each directory; the lines a sink should read.
std::vector<std::string> AddRecords(RecordPipeline& pipeline, int count) {
  DirectoryNames names;
  names.AddName("Long Name.txt", DosName("LONGNA~1.TXT"));
  pipeline.AddNames(names);
  EntryRecord named = File(1, "\\", "LONGNA~1.TXT", "");
  named.sums.reset();
  named.details_in_names = true;
  pipeline.AddEntry(named);
  std::vector<std::string> expected = {"\\ LONGNA~1.TXT Long Name.txt"};
  char name[16];
  for (int i = 0; i < count; ++i) {
    const std::string directory = "\\D" + std::to_string(i / 1000);
    std::snprintf(name, sizeof name, "F%d.TXT", i % 1000);
    EntryRecord entry = File(1, directory, name, "");
    entry.sums.reset();
    pipeline.AddEntry(entry);
    expected.push_back(directory + " " + name + " ");
    if (i % 1000 == 999) {
      pipeline.AddMark(static_cast<std::uint32_t>(i / 1000));
      expected.push_back("mark " + std::to_string(i / 1000));
    }
  }
  return expected;
}

// Four pipelines run at once, each on its thread, their records in order
// across many batches; a fifth finds no room among the running and writes
// each record as it is added.
TEST(RecordPipeline, RecordsReachTheBatchWriterInOrder) {
  constexpr int kEntries = 20000;  // several batches
  std::vector<std::unique_ptr<Sink>> sinks;
  std::vector<std::unique_ptr<RecordPipeline>> pipelines;
  for (int i = 0; i < 5; ++i) {
    sinks.push_back(std::make_unique<Sink>());
    pipelines.push_back(std::make_unique<RecordPipeline>("vorn-test", sinks.back()->Writer()));
    pipelines.back()->Start();
    EXPECT_EQ(pipelines.back()->Threaded(), i < 4);
  }
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string> expected = AddRecords(*pipelines[i], kEntries);
    if (i == 4) {
      EXPECT_EQ(sinks[i]->lines, expected);  // written already
    }
    pipelines[i]->Drain();
    EXPECT_EQ(sinks[i]->lines, expected);
  }
  for (auto& pipeline : pipelines)
    pipeline->Finish();
}

// An ending signal's rest reaches every running pipeline: each thread stops
// between two records of its batch and writes no more.
TEST(RecordPipeline, EveryRunningPipelineRestsForASignal) {
  static std::atomic<bool> slow{false};
  slow = true;
  SetBeforeEntryHookForTests([] {
    if (slow)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  });
  Sink first, second;
  auto one = std::make_unique<RecordPipeline>("vorn-test", first.Writer());
  auto two = std::make_unique<RecordPipeline>("vorn-test", second.Writer());
  one->Start();
  two->Start();
  // Less than a batch each, handed over at once: both threads are in the middle of one.
  AddRecords(*one, 3000);
  AddRecords(*two, 3000);
  one->HandOver();
  two->HandOver();
  EXPECT_TRUE(RestRecordPipelinesFromSignal());
  const int first_rested = first.entries;
  const int second_rested = second.entries;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(first.entries, first_rested);
  EXPECT_EQ(second.entries, second_rested);
  EXPECT_LT(first_rested, 3001);
  EXPECT_LT(second_rested, 3001);
  slow = false;
  SetBeforeEntryHookForTests(nullptr);
  // After a rest only the end is left: the threads stop, nothing is waited for.
  one.reset();
  two.reset();
}

// A thread the system runs late holds the walk up only once the batches
// handed over fill their room: held in its first entry, it leaves the walk
// gathering batch after batch until kMostHanded wait beside a full one,
// and no further, so memory stays bounded; let go, it writes every record
// in order.
TEST(RecordPipeline, ALateThreadHoldsTheWalkUpOnlyOnceItsBatchesAreFull) {
  static std::atomic<bool> held{false};
  held = true;
  SetBeforeEntryHookForTests([] {
    while (held)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  const int per_batch =
      static_cast<int>(RecordPipeline::kBatchBytes / packed_form::kPlainEntryBytes);
  const int fewest_gathered = static_cast<int>(RecordPipeline::kMostHanded) * per_batch;
  const int most_gathered = (static_cast<int>(RecordPipeline::kMostHanded) + 1) * per_batch + 1;
  Sink sink;
  RecordPipeline pipeline("vorn-test", sink.Writer());
  pipeline.Start();
  std::atomic<int> added{0};
  std::vector<std::string> expected;
  std::thread walk([&] {
    for (int i = 0; i < most_gathered + 1000; ++i) {
      std::string name = "F";
      name += std::to_string(i);
      EntryRecord entry = File(1, "\\", name, "");
      entry.sums.reset();
      pipeline.AddEntry(entry);
      expected.push_back("\\ " + name + " ");
      ++added;
    }
  });
  for (int waited_ms = 0; added < fewest_gathered && waited_ms < 20000; ++waited_ms)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(added, fewest_gathered);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(added, most_gathered);
  held = false;
  walk.join();
  SetBeforeEntryHookForTests(nullptr);
  pipeline.Drain();
  EXPECT_EQ(sink.lines, expected);
  pipeline.Finish();
}

// A fork while a pipeline writes: the thread rests around it, the child
// (which has no thread) ends on its own, and the parent's records all come.
TEST(RecordPipeline, AForkWhileBatchesAreWrittenLeavesBothSidesWhole) {
  Sink sink;
  RecordPipeline pipeline("vorn-test", sink.Writer());
  pipeline.Start();
  const std::vector<std::string> expected = AddRecords(pipeline, 30000);
  pipeline.HandOver();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child lets go of the thread: adding and draining never wait for it.
    AddRecords(pipeline, 10);
    pipeline.Drain();
    _exit(pipeline.Threaded() ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  pipeline.Drain();
  EXPECT_EQ(sink.lines, expected);
  pipeline.Finish();
}

}  // namespace
}  // namespace platform
