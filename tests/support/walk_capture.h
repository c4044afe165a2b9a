/*
 * Test support: a tree walk as a run makes it, each directory visited
 * captured with its listing lines, and the totals and misses it left.
 *
 *   const WalkResult walk = WalkAndCapture("C:\\");
 *   EXPECT_EQ(walk.visits[0].path, "C:\\");
 */
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

// A directory the walk listed, with its lines in order.
struct Visit {
  std::string path;
  std::vector<std::string> lines;
  friend bool operator==(const Visit&, const Visit&) = default;
};

std::ostream& operator<<(std::ostream& out, const Visit& visit);

// What a walk gave: the directories with their lines, the totals and the misses.
struct WalkResult {
  std::vector<Visit> visits;
  std::uint32_t files = 0, hidden = 0, dirs = 0, not_entered = 0, not_read = 0;
  friend bool operator==(const WalkResult&, const WalkResult&) = default;
};

std::ostream& operator<<(std::ostream& out, const WalkResult& walk);

// Enters start as a run does, resets the totals and misses and walks;
// on_visit runs after each directory is captured.
WalkResult WalkAndCapture(const std::string& start,
                          const std::function<void()>& on_visit = nullptr);

}  // namespace testing_support
