// The listing sorts: by name, by extension and the pending-directory paths.
#include "run/listing_sorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "listing/listing_line.h"
#include "run/pending_dirs.h"
#include "run/run_state.h"
#include "tests/support/test_machine.h"

namespace run {
namespace {

using listing::Listing;

class ListingSorts : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::FreshMachine(); }

  // Fills FileLines with the lines of names in this order; a trailing "/" marks a directory.
  static void FillLines(const std::vector<std::string>& names) {
    Listing.FileCount = 0;
    for (std::string name : names) {
      platform::FoundEntry entry;
      if (name.ends_with('/')) {
        name.pop_back();
        entry.Attr = platform::kAttrDirectory;
      }
      entry.Name = name;
      Listing.FileLines[++Listing.FileCount] = listing::FormatListingLine(entry);
    }
  }

  // The names (columns 1 to 12 without blanks) of FileLines in table order.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (std::uint32_t i = 1; i <= Listing.FileCount; ++i) {
      std::string name(Listing.FileLines[i].View().substr(0, 12));
      std::erase(name, ' ');
      if (name.ends_with('.'))
        name.pop_back();
      names.push_back(name);
    }
    return names;
  }
};

TEST_F(ListingSorts, ByExtensionFollowsTheExchanges) {
  struct Case {
    std::vector<std::string> search_order, sorted;
  };
  const Case cases[] = {
      {{"A.TXT", "B.TXT", "C.DOC"}, {"C.DOC", "B.TXT", "A.TXT"}},
      {{"B.TXT", "A.TXT", "C.DOC"}, {"C.DOC", "A.TXT", "B.TXT"}},
      {{"A.TXT", "B.TXT", "C.TXT", "D.DOC"}, {"D.DOC", "B.TXT", "C.TXT", "A.TXT"}},
      {{"C.TXT", "B.TXT", "A.TXT"}, {"C.TXT", "B.TXT", "A.TXT"}},  // all keys equal
      {{"Z.C", "SUB/", "MAKEFILE", "A.B"}, {"MAKEFILE", "sub", "A.B", "Z.C"}},
  };
  for (const Case& c : cases) {
    FillLines(c.search_order);
    SortFileLinesByExtension(1, Listing.FileCount);
    EXPECT_EQ(Names(), c.sorted) << c.search_order.front();
  }
}

TEST_F(ListingSorts, ByNameComparesWholeLinesByteByByte) {
  FillLines({"AB", "games/", "A.TXT", "9LIVES", "A", "ZED"});
  SortFileLinesByName(1, Listing.FileCount);
  EXPECT_EQ(Names(), (std::vector<std::string>{"9LIVES", "A", "A.TXT", "AB", "ZED", "games"}));
}

TEST_F(ListingSorts, RangesOfFewerThanTwoEntriesStay) {
  FillLines({"B", "A"});
  SortFileLinesByName(1, 0);
  SortFileLinesByName(2, 2);
  SortFileLinesByExtension(1, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(ListingSorts, PendingPathsInByteOrder) {
  const char* paths[] = {"C:\\B", "C:\\A", "C:\\AB", "C:\\A\\X"};
  for (const char* path : paths) {
    run::Run.DirList.Append(path);
  }
  SortDirList(1, run::Run.DirCount());
  EXPECT_EQ(run::Run.DirList[1], "C:\\A");
  EXPECT_EQ(run::Run.DirList[2], "C:\\AB");
  EXPECT_EQ(run::Run.DirList[3], "C:\\A\\X");
  EXPECT_EQ(run::Run.DirList[4], "C:\\B");
}

// Batches merged into the pending paths, and first entries taken away, keep
// the table exactly what sorting every pending path at once gives.
TEST_F(ListingSorts, PendingPathsMergedBatchByBatchStaySorted) {
  std::mt19937 random(11);
  PendingDirTable table;
  std::vector<std::string> model;
  for (int round = 0; round < 300; ++round) {
    const int batch = static_cast<int>(random() % 6);
    for (int i = 0; i < batch; ++i) {
      std::string path = "C:";
      const int depth = 1 + static_cast<int>(random() % 3);
      for (int d = 0; d < depth; ++d)
        path += std::string("\\") + "AB_-1a"[random() % 6] + std::to_string(random() % 3);
      table.Append(PendingPath(path));
      model.push_back(path);
    }
    table.Sort();
    std::sort(model.begin(), model.end());
    ASSERT_EQ(table.Count(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i)
      ASSERT_EQ(table[i + 1].View(), model[i]) << "round " << round << ", entry " << i + 1;
    if (!model.empty() && random() % 3 != 0) {
      table.RemoveFirst();
      model.erase(model.begin());
    }
  }
}

// 600 lines (more than the old 512-entry table held) in order, in reverse
// and shuffled with many equal extensions: the result is ascending and holds
// the same lines.
TEST_F(ListingSorts, LargeTablesInAnyOrder) {
  std::vector<std::string> names;
  for (int i = 0; i < 600; ++i) {
    char name[13];
    std::snprintf(name, sizeof name, "F%04d.%c", i, 'A' + i % 3);
    names.push_back(name);
  }
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  std::vector<std::string> shuffled = names;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));

  for (const auto* order : {&names, &reversed, &shuffled}) {
    FillLines(*order);
    SortFileLinesByName(1, Listing.FileCount);
    EXPECT_EQ(Names(), names);

    FillLines(*order);
    SortFileLinesByExtension(1, Listing.FileCount);
    std::vector<std::string> got = Names();
    for (std::size_t k = 1; k < got.size(); ++k) {
      ASSERT_LE(got[k - 1].back(), got[k].back()) << "at " << k;
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, names);
  }
}

}  // namespace
}  // namespace run
