// The pool: its budget, taking work back, sums side by side, a fork while it works.
#include "platform/pool/sum_pool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

namespace platform {
namespace {

// Notes the order it ran in and the pool's held bytes then.
class CountingJob : public PoolJob {
 public:
  CountingJob(std::size_t bytes, std::atomic<int>& order) : order_(order) { budget_bytes = bytes; }
  void Run() override {
    ran_as = order_++;
    held_then = SumPool::Shared().HeldBytes();
  }
  int ran_as = -1;
  std::size_t held_then = 0;

 private:
  std::atomic<int>& order_;
};

// Runs until let go of, stopping at a rest point each turn.
class GateJob : public PoolJob {
 public:
  void Run() override {
    started = true;
    while (!open)
      SumPool::Shared().RestPoint();
  }
  std::atomic<bool> started{false};
  std::atomic<bool> open{false};
};

class SumPoolTest : public testing::Test {
 protected:
  void SetUp() override { SumPool::Shared().SetWorkers(4); }
  void TearDown() override {
    SumPool::Shared().WaitUntilIdle();
    SumPool::Shared().SetBudgetBytes(SumPool::kDefaultBudgetBytes);
  }
};

TEST_F(SumPoolTest, AFullBudgetHoldsJobsBackUntilTheirPosterReleasesThoseBefore) {
  SumPool& pool = SumPool::Shared();
  pool.SetBudgetBytes(1000);
  std::atomic<int> order{0};
  std::vector<std::shared_ptr<CountingJob>> jobs;
  // The one too large for the budget runs alone.
  for (std::size_t bytes : {300, 300, 300, 300, 5000, 300, 300, 300, 300, 300})
    jobs.push_back(std::make_shared<CountingJob>(bytes, order));
  for (const auto& job : jobs)
    pool.Post(job);
  // Three fit; the rest wait for room.
  pool.WaitUntilIdle();
  EXPECT_EQ(pool.HeldBytes(), 900u);
  std::size_t ran = 0;
  for (const auto& job : jobs) {
    // Queued still: taken back, and the poster does the work (outside the budget).
    if (pool.Finish(job)) {
      ++ran;
      EXPECT_LE(job->held_then, std::max<std::size_t>(job->budget_bytes, 1000));
    } else {
      job->Run();
    }
    pool.Release(job);
  }
  EXPECT_GE(ran, 3u);
  EXPECT_EQ(pool.HeldBytes(), 0u);
  for (const auto& job : jobs)
    EXPECT_GE(job->ran_as, 0);
}

TEST_F(SumPoolTest, AJobTakenBackBeforeItStartsNeverRuns) {
  SumPool& pool = SumPool::Shared();
  pool.SetWorkers(1);
  auto gate = std::make_shared<GateJob>();
  std::atomic<int> order{0};
  auto waiting = std::make_shared<CountingJob>(10, order);
  pool.Post(gate);
  pool.Post(waiting);
  while (!gate->started) {
  }
  EXPECT_FALSE(pool.Finish(waiting));
  EXPECT_FALSE(pool.Finish(waiting));  // the same answer again
  gate->open = true;
  EXPECT_TRUE(pool.Finish(gate));
  pool.Release(gate);
  pool.Release(waiting);
  pool.WaitUntilIdle();
  EXPECT_EQ(waiting->ran_as, -1);
  EXPECT_EQ(pool.HeldBytes(), 0u);
}

TEST_F(SumPoolTest, AJobLetGoOfWhileItRunsGivesItsBytesBackAsItEnds) {
  SumPool& pool = SumPool::Shared();
  auto gate = std::make_shared<GateJob>();
  gate->budget_bytes = 700;
  pool.Post(gate);
  while (!gate->started) {
  }
  pool.Release(gate);
  EXPECT_EQ(pool.HeldBytes(), 700u);
  gate->open = true;
  pool.WaitUntilIdle();
  EXPECT_EQ(pool.HeldBytes(), 0u);
}

TEST_F(SumPoolTest, SumsSideBySideAreThoseTakenOneAfterAnother) {
  std::vector<std::uint8_t> bytes(5'300'017);
  std::mt19937 random(7);
  for (std::uint8_t& byte : bytes)
    byte = static_cast<std::uint8_t>(random());
  for (const bool with_sha256 : {true, false}) {
    SCOPED_TRACE(with_sha256);
    ContentSummer one_by_one;
    ContentSummer side_by_side;
    one_by_one.SetWithSha256(with_sha256);
    side_by_side.SetWithSha256(with_sha256);
    one_by_one.Add(bytes.data(), bytes.size());
    // In pieces of several sizes, some below the side-by-side bound.
    AddSideBySide(side_by_side, bytes.data(), 100);
    AddSideBySide(side_by_side, bytes.data() + 100, 3'000'000);
    AddSideBySide(side_by_side, bytes.data() + 3'000'100, bytes.size() - 3'000'100);
    const ContentSums a = one_by_one.Finish();
    const ContentSums b = side_by_side.Finish();
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.crc32, b.crc32);
    EXPECT_EQ(a.md5, b.md5);
    EXPECT_EQ(a.sha1, b.sha1);
    EXPECT_EQ(a.sha256, b.sha256);
    EXPECT_EQ(a.has_sha256, b.has_sha256);
  }
}

TEST_F(SumPoolTest, AForkWaitsForTheWorkersToRestAndTheyGoOnAfterIt) {
  SumPool& pool = SumPool::Shared();
  auto gate = std::make_shared<GateJob>();
  pool.Post(gate);
  while (!gate->started) {
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Nothing of the pool runs in the child: what is posted is done by its poster.
    std::atomic<int> order{0};
    auto job = std::make_shared<CountingJob>(1, order);
    pool.Post(job);
    _exit(pool.Finish(job) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  gate->open = true;
  EXPECT_TRUE(pool.Finish(gate));
  pool.Release(gate);
}

}  // namespace
}  // namespace platform
