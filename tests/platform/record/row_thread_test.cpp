/*
 * Rows made on a thread come out as the caller's own would: the same text,
 * in order, in whole rows that fit a staged file's buffer, across batch
 * ends, forks and a thread that fails.
 */
#include "platform/record/row_thread.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "platform/record/staged_file.h"

namespace platform {
namespace {

EntryRecord Numbered(std::size_t i) {
  EntryRecord entry;
  entry.disk = 1;
  entry.directory = "\\DIR" + std::to_string(i / 100);
  entry.entry.Name = ("F" + std::to_string(i) + ".TXT").c_str();
  entry.entry.Size = static_cast<std::int32_t>(i);
  return entry;
}

void RowOf(std::string& out, const EntryRecord& entry) {
  out += entry.directory;
  out += '\\';
  out += entry.entry.Name.View();
  out += ' ';
  out += std::to_string(entry.entry.Size);
  out += '\n';
}

struct Given {
  std::string text;
  std::vector<std::size_t> pieces;

  RowThread::TextSink Sink() {
    return [this](std::string_view rows) {
      text += rows;
      pieces.push_back(rows.size());
    };
  }
};

std::string Expected(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    RowOf(text, Numbered(i));
  return text;
}

TEST(RowThread, GivesTheCallersOwnTextInOrderWithOrWithoutAThread) {
  const std::size_t batch = RowThread::kBatchEntries;
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{1}, batch - 1, batch, batch + 1, 3 * batch + 7}) {
    for (const bool threaded : {false, true}) {
      Given given;
      {
        RowThread rows(RowOf, given.Sink(), threaded);
        for (std::size_t i = 0; i < count; ++i)
          rows.Add(Numbered(i));
        rows.Finish();
        // Nothing is left out after Finish, and a second one gives nothing.
        EXPECT_EQ(given.text, Expected(count)) << count << " entries, threaded " << threaded;
        rows.Finish();
      }
      EXPECT_EQ(given.text, Expected(count));
    }
  }
}

TEST(RowThread, GivesWholeRowsInPiecesThatFitTheStagedBuffer) {
  // Rows of 1,000 bytes: a batch's text is about eight buffers.
  const auto long_row = [](std::string& out, const EntryRecord& entry) {
    out += std::string(999, static_cast<char>('a' + entry.entry.Size % 26));
    out += '\n';
  };
  Given given;
  RowThread rows(long_row, given.Sink(), true);
  for (std::size_t i = 0; i < RowThread::kBatchEntries; ++i)
    rows.Add(Numbered(i));
  rows.Finish();
  ASSERT_EQ(given.text.size(), RowThread::kBatchEntries * 1000);
  EXPECT_GT(given.pieces.size(), 1u);
  for (const std::size_t piece : given.pieces) {
    EXPECT_LE(piece, StagedFile::kBufferBytes);
    EXPECT_EQ(piece % 1000, 0u);
  }
}

TEST(RowThread, AForkOnTheWayLosesNothing) {
  Given given;
  RowThread rows(RowOf, given.Sink(), true);
  const std::size_t count = 5 * RowThread::kBatchEntries;
  for (std::size_t i = 0; i < count; ++i) {
    rows.Add(Numbered(i));
    if (i % 700 == 0) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0)
        _exit(0);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status));
    }
  }
  rows.Finish();
  EXPECT_EQ(given.text, Expected(count));
}

TEST(RowThread, RowsTheThreadCouldNotMakeAreMadeByTheCaller) {
  // The thread runs out of memory on its first batch; the caller makes it again.
  std::atomic<int> failures{1};
  const std::thread::id caller = std::this_thread::get_id();
  const auto failing_once = [&](std::string& out, const EntryRecord& entry) {
    if (std::this_thread::get_id() != caller && failures.exchange(0) == 1)
      throw std::bad_alloc();
    RowOf(out, entry);
  };
  Given given;
  RowThread rows(failing_once, given.Sink(), true);
  const std::size_t count = 2 * RowThread::kBatchEntries + 3;
  for (std::size_t i = 0; i < count; ++i)
    rows.Add(Numbered(i));
  rows.Finish();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(given.text, Expected(count));
}

}  // namespace
}  // namespace platform
