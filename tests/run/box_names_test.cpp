/*
 * The Floppy Names of a box: fitted to 21 characters with the disk number
 * kept, never two alike.
 */
#include "run/box_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace run {
namespace {

// Checks how image names become Floppy Names. Fitted passes a whole list through FitFloppyNames at
// once, because a name's result can depend on the others; the last test covers ImageBaseName,
// which takes a path to its base name.
std::vector<std::string> Fitted(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const FloppyNameText& name : FitFloppyNames(names))
    out.push_back(name.Str());
  return out;
}

TEST(BoxNames, LongNamesKeepTheirDiskNumber) {
  struct Case {
    std::string name, fitted;
  };
  // The disk part is kept and the title cut to suit: " 12" takes 3 of the 21 characters, leaving
  // 18 for "Utilities Collecti".
  const Case cases[] = {
      {"disk1", "disk1"},
      {"Exactly twenty-one ch", "Exactly twenty-one ch"},
      {"Title v1.0 (1991)(Maker)(Disk 1 of 3)", "Title v1.0 Disk 1/3"},
      {"Title v1.0 (1991)(Maker)(Disk 3 of 3)", "Title v1.0 Disk 3/3"},
      {"Some Game (1989)(Publisher)[Side B]", "Some Game Side B"},
      {"Utilities Collection backup 12", "Utilities Collecti 12"},
      {"Great    Program   Disk02 of 10 extra", "Great Progr Disk02/10"},
      {"A name with no number at all here", "A name with no number"},
      {"Diskette collection of the club", "Diskette collection o"},
      {"Space Quest (1986)(Sierra)(Disk 1 of 2)", "Space Quest Disk 1/2"},
      {"Long Title (Disk 1 of 2)(a)", "Long Title Disk 1/2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Fitted({c.name}), std::vector<std::string>{c.fitted}) << c.name;
}

TEST(BoxNames, NoTwoDisksGetTheSameName) {
  // The second disk1 becomes disk1~3 because a later entry already holds disk1~2. The mark goes
  // before the disk part: 12 characters for "A very lon~2", a space and 8 for "Disk 1/2".
  EXPECT_EQ(Fitted({"disk1", "disk1", "disk1~2", "A very long title part one (Disk 1 of 2)",
                    "A very long title part two (Disk 1 of 2)", "123456789012345678901",
                    "123456789012345678901"}),
            (std::vector<std::string>{"disk1", "disk1~3", "disk1~2", "A very long Disk 1/2",
                                      "A very lon~2 Disk 1/2", "123456789012345678901",
                                      "1234567890123456789~2"}));
}

TEST(BoxNames, BaseNamesWithoutExtensionAndControls) {
  // Starts true so the first call must clear it.
  bool controls = true;
  EXPECT_EQ(ImageBaseName("box/Disk 1.img", controls), "Disk 1");
  EXPECT_FALSE(controls);
  // Only the last extension goes, and the escape byte becomes an underscore.
  EXPECT_EQ(ImageBaseName("odd\x1b[2Jname.x.ima", controls), "odd_[2Jname.x");
  EXPECT_TRUE(controls);
  EXPECT_EQ(ImageBaseName("caf\xc3\xa9", controls), "caf\x82");  // code page 437
}

}  // namespace
}  // namespace run
