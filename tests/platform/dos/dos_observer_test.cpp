/*
 * The observer of the DOS side: each search's place, the entries handed
 * over in order, and how the search ended.
 */
#include "platform/dos/dos_observer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using testing_support::HostTree;

// Writes down what it is told, one line each.
class Recorder : public DosObserver {
 public:
  void SearchStarted(const SearchPlace& place, std::string_view pattern,
                     std::uint8_t attr_mask) override {
    log.push_back(std::string("start ") + place.letter + ":" + DosPathText(*place.path) + " " +
                  std::string(pattern) + " " + std::to_string(attr_mask));
  }
  void EntryDelivered(const SearchPlace& place, const FoundEntry& entry) override {
    log.push_back("entry " + DosPathText(*place.path) + " " + entry.Name.Str());
  }
  void SearchEnded(const SearchPlace& place, int status) override {
    log.push_back("end " + DosPathText(*place.path) + " " + std::to_string(status));
  }
  std::vector<std::string> log;
};

class DosObserverTest : public testing::Test {
 protected:
  void SetUp() override {
    tree.File("TOP.TXT");
    tree.File("SUB/ONE");
    MachineConfig config;
    config.start_directory = tree.Root();
    testing_support::FreshMachine(config);
    SetDosObserver(&recorder);
  }
  void TearDown() override { SetDosObserver(nullptr); }

  HostTree tree;
  Recorder recorder;
};

TEST_F(DosObserverTest, SeesEachSearchItsEntriesAndItsEnd) {
  ASSERT_EQ(ChangeDirectory("SUB"), kDosOk);
  SearchRec rec;
  int status = FindFirst("*.*", kAttrAnyFile, rec);
  while (status == kDosOk)
    status = FindNext(rec);
  // A search of another directory, closed after its first entry.
  ASSERT_EQ(FindFirst("\\*.*", kAttrAnyFile, rec), kDosOk);
  FindClose(rec);
  EXPECT_EQ(recorder.log,
            (std::vector<std::string>{"start C:\\SUB *.* 63", "entry \\SUB .", "entry \\SUB ..",
                                      "entry \\SUB ONE", "end \\SUB 18", "start C:\\ \\*.* 63",
                                      "entry \\ SUB", "end \\ 0"}));
}

TEST_F(DosObserverTest, ASearchThatCannotStartIsNotSeen) {
  SearchRec rec;
  EXPECT_NE(FindFirst("\\NOWHERE\\*.*", kAttrAnyFile, rec), kDosOk);
  EXPECT_TRUE(recorder.log.empty());
}

}  // namespace
