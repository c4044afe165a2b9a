// The host path of a DOS path, for messages: what exists is named by its
// host names, the rest is added as given.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_machine.h"

namespace {

TEST(HostPathForMessage, NamesTheHostDirectoriesAndAddsTheRest) {
  testing_support::HostTree tree;
  tree.Dir("Docs Folder/Sub");
  tree.Dir("Caf\u00e9");
  tree.Dir("new\nline\x1b]0;x\x07");
  platform::MachineConfig config;
  config.start_directory = tree.Root();
  config.drives = {{'C', tree.Root()}};
  testing_support::FreshMachine(config);
  ASSERT_EQ(platform::ChangeDirectory("C:\\DOCSFO~1"), platform::kDosOk);

  const std::string root = tree.Root();
  struct Case {
    std::string dos_path, host_path;
  };
  const Case cases[] = {
      {"C:\\", root},
      {"\\", root},
      {"C:\\DOCSFO~1\\SUB", root + "/Docs Folder/Sub"},
      {"C:/docsfo~1/sub/", root + "/Docs Folder/Sub"},
      {"SUB", root + "/Docs Folder/Sub"},  // from the current directory
      {"", root + "/Docs Folder"},
      {"\\DOCSFO~1\\GONE\\DEEPER", root + "/Docs Folder/GONE/DEEPER"},
      {"C:\\CAF\x82", root + "/Caf\u00e9"},
      {"C:\\CAF\x90X\\Y", root + "/CAF\u00c9X/Y"},           // as given, in UTF-8
      {"\\NEW_LI~1", root + "/new\\x0aline\\x1b]0;x\\x07"},  // control bytes shown
      {"A:\\GAMES", "A:\\GAMES"},                            // a floppy drive without a disk
      {"Q:\\X", "Q:\\X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_path);
    EXPECT_EQ(platform::HostPathForMessage(c.dos_path), c.host_path);
  }
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\DOCSFO~1");
}

}  // namespace
