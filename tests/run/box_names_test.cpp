/*
 * The Floppy Names of a box: fitted to 21 characters with the title's first
 * word, the version and the disk number kept, never two alike.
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

TEST(BoxNames, LongNamesKeepTitleVersionAndDiskNumber) {
  struct Case {
    std::string name, fitted;
  };
  const Case cases[] = {
      {"disk1", "disk1"},
      {"Exactly twenty-one ch", "Exactly twenty-one ch"},
      {"Title v1.0 (1991)(Maker)(Disk 1 of 3)", "Title v1.0 Disk 1/3"},
      {"Title v1.0 (1991)(Maker)(Disk 3 of 3)", "Title v1.0 Disk 3/3"},
      // Maker first, then year, then flags; the disk number in its short form
      // before a word goes.
      {"Title v1.2 (1991)(Maker)(Disk 1 of 4)[cr XYZ][a]", "Title v1.2 Disk 1/4"},
      {"Game v1 (1990)(Maker)(Disk 1 of 2)[a]", "Game v1 [a] Disk 1/2"},
      {"Tetris (1988)(Mirrorsoft)(US)[a]", "Tetris (1988) [a]"},
      {"XTree Gold v2.5 (1990)(Executive Systems)(Disk 1 of 4)", "XTree Gold v2.5 1/4"},
      {"WordPerfect 5.1 (1989)(WordPerfect Corporation)(Disk 12 of 12)", "WordPerfect 5.1 12/12"},
      {"The Secret of Monkey Island v1.0 (1990)(LucasArts)(Disk 2 of 4)", "The Secret v1.0 2/4"},
      {"Some Game (1989)(Publisher)[Side B]", "Some Game Side B"},
      {"Space Quest (1986)(Sierra)(Disk 1 of 2)", "Space Quest Disk 1/2"},
      {"Long Title (Disk 1 of 2)(a)", "Long Title Disk 1/2"},
      // A disk number in square brackets leaves none of them behind.
      {"Lemmings (1991)(Maker)[Disk 2 of 2]", "Lemmings Disk 2/2"},
      {"Game (1990)(Maker)[disk 1 of 2]", "Game (1990) disk 1/2"},
      // Plain names: whole words, a trailing number as the disk number.
      {"Utilities Collection backup 12", "Utilities 12"},
      {"Great    Program   Disk02 of 10 extra", "Great Program 02/10"},
      {"A name with no number at all here", "A name with no number"},
      {"Diskette collection of the club", "Diskette collection"},
      {"Some Very Long Program Title v1.2", "Some Very Long v1.2"},
      {"Title - Subtitle (Unfinished Draft)", "Title - Subtitle"},
      // Unbalanced brackets are words; nothing ends on a dangling one.
      {"Accounting Suite (incomplete copy", "Accounting Suite"},
      // Only where no whole form fits is a word cut.
      {"Supercalifragilisticexpialidocious v1.0 (Disk 1 of 2)", "Supercalifra v1.0 1/2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fitted({c.name}), std::vector<std::string>{c.fitted}) << c.name;
    EXPECT_LE(c.fitted.size(), FloppyNameText::kCapacity) << c.name;
  }
}

TEST(BoxNames, NoTwoDisksGetTheSameName) {
  EXPECT_EQ(Fitted({"disk1", "disk1", "disk1~2", "A very long title part one (Disk 1 of 2)",
                    "A very long title part two (Disk 1 of 2)", "123456789012345678901",
                    "123456789012345678901"}),
            (std::vector<std::string>{"disk1", "disk1~3", "disk1~2", "A very long title 1/2",
                                      "A very long~2 1/2", "123456789012345678901",
                                      "1234567890123456789~2"}));
  // The clash mark takes a word or a group, never the version or the first word.
  EXPECT_EQ(Fitted({"Borland C++ v3.1 (1992)(Borland)(Disk 1 of 2)",
                    "Borland C++ v3.1 (1992)(Borland)(Disk 1 of 2)[a]",
                    "Borland C++ v3.1 (1992)(Borland)(Disk 2 of 2)",
                    "Borland C++ v3.1 (1992)(Borland)(Disk 2 of 2)[a]"}),
            (std::vector<std::string>{"Borland C++ v3.1 1/2", "Borland v3.1~2 1/2",
                                      "Borland C++ v3.1 2/2", "Borland v3.1~2 2/2"}));
  EXPECT_EQ(Fitted({"XTree Gold v2.5 (1990)(Executive Systems)(Disk 1 of 4)",
                    "XTree Gold v2.5 (1990)(Executive Systems)(Disk 1 of 4)"}),
            (std::vector<std::string>{"XTree Gold v2.5 1/4", "XTree Gold v2.5~2 1/4"}));
}

TEST(BoxNames, BaseNamesWithoutExtensionCompressionAndControls) {
  struct Case {
    std::string path, name;
  };
  const Case cases[] = {
      {"box/Disk 1.img", "Disk 1"},
      {"box/Title v1.2 (1991)(Maker)(Disk 1 of 2).img.gz", "Title v1.2 (1991)(Maker)(Disk 1 of 2)"},
      {"DISK2.IMA.GZ", "DISK2"},
      {"disk3.dsk.bz2", "disk3"},
      {"set.zip", "set"},
      {"Title v1.2 (1991)", "Title v1.2 (1991)"},
      {"Title v1.2", "Title v1.2"},
      {"caf\xc3\xa9.img", "caf\x82"},  // code page 437
  };
  for (const Case& c : cases) {
    bool controls = true;
    EXPECT_EQ(ImageBaseName(c.path, controls), c.name) << c.path;
    EXPECT_FALSE(controls) << c.path;
  }
  bool controls = false;
  EXPECT_EQ(ImageBaseName("odd\x1b[2Jname.x.ima", controls), "odd_[2Jname.x");
  EXPECT_TRUE(controls);
}

}  // namespace
}  // namespace run
