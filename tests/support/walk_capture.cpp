// Tree walks captured for tests.
#include "tests/support/walk_capture.h"

#include <gtest/gtest.h>

#include "listing/listing_state.h"
#include "options/options.h"
#include "platform/dos/dos.h"
#include "run/directory_walk.h"
#include "run/run_state.h"

namespace testing_support {

std::ostream& operator<<(std::ostream& out, const Visit& visit) {
  out << visit.path << " (" << visit.lines.size() << " lines)";
  for (const std::string& line : visit.lines)
    out << "\n  " << line;
  return out;
}

std::ostream& operator<<(std::ostream& out, const WalkResult& walk) {
  out << walk.visits.size() << " visits, " << walk.files << " files, " << walk.hidden << " hidden, "
      << walk.dirs << " dirs, " << walk.not_entered << " not entered, " << walk.not_read
      << " not read";
  return out;
}

WalkResult WalkAndCapture(const std::string& start, const std::function<void()>& on_visit) {
  using listing::Listing;
  options::Options.CurrentPath = start;
  EXPECT_EQ(platform::ChangeDirectory(start), platform::kDosOk) << start;
  run::Run.TotalDirs = 1;
  run::Run.TotalFiles = 0;
  run::Run.TotalHidden = 0;
  run::Run.Missed = {};
  Listing.FileCount = 0;
  run::Run.DirList.Clear();
  WalkResult walk;
  run::WalkTree([&] {
    Visit visit{options::Options.CurrentPath.Str(), {}};
    for (std::uint32_t i = 1; i <= Listing.FileCount; ++i)
      visit.lines.push_back(Listing.FileLines[i].Str());
    walk.visits.push_back(std::move(visit));
    if (on_visit)
      on_visit();
  });
  walk.files = run::Run.TotalFiles;
  walk.hidden = run::Run.TotalHidden;
  walk.dirs = run::Run.TotalDirs;
  walk.not_entered = run::Run.Missed.NotEntered;
  walk.not_read = run::Run.Missed.NotRead;
  return walk;
}

}  // namespace testing_support
