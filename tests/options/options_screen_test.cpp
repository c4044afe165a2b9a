// Tests for the options screen: what it draws, how the rows are walked, and
// what confirming and abandoning leave behind.
#include "options/options_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/options.h"
#include "platform/dos/dos.h"
#include "tests/options/options_fixture.h"
#include "tests/support/key_feed.h"

namespace {

using options::Options;
using options::RunOptionsScreen;
using testing_support::FeedKeys;

class OptionsScreenTest : public options_testing::OptionsFixture {
 protected:
  // The window row of the field being edited: a switch or the chooser shows
  // its value in 113, a text field shows the cursor on its row.
  static int ActiveRow() {
    for (int row = 5; row <= 16; ++row) {
      if (Attr(row + 1, 29) == 113)
        return row;
    }
    return CursorHidden() ? 0 : CursorScreenRow() - 1;
  }

  // Runs the screen with keys, noting the active row at every key read.
  bool RunRecordingRows(const std::string& keys) {
    rows_.clear();
    FeedKeys(keys, [this](std::size_t) { rows_.push_back(ActiveRow()); });
    return RunOptionsScreen();
  }

  std::vector<int> rows_;
};

TEST_F(OptionsScreenTest, DrawsFramesTitlesLabelsAndValues) {
  Options.FloppyName = "DISK ONE";
  Options.CurrentPath = "C:\\UTIL";
  std::vector<std::string> labels, values;
  std::vector<int> label_attrs, value_attrs;
  std::string left_title, right_title, help;
  bool titles_ok = false, cursor_hidden = false;
  FeedKeys("{Esc}", [&](std::size_t) {
    for (int row : {5, 6, 8, 9, 11, 12, 13, 14, 16}) {
      labels.push_back(Text(row + 1, 6, 21));
      label_attrs.push_back(Attr(row + 1, 6));
      values.push_back(Text(row + 1, 29, 12));
      value_attrs.push_back(Attr(row + 1, 29));
    }
    left_title = Text(1, 3, 21);
    right_title = Text(1, 43, 36);
    help = Text(25, 17, 47);
    titles_ok = AllAttr(1, 3, 21, 29) && AllAttr(1, 43, 36, 31) && AllAttr(25, 17, 47, 31) &&
                Char(1, 1) == 0xC9 && Attr(1, 1) == 30 && Char(1, 2) == 0xCD &&
                Char(1, 42) == 0xCD && Char(25, 16) == 0xCD && Char(1, 80) == 0xBB;
    cursor_hidden = CursorHidden();
  });
  EXPECT_FALSE(RunOptionsScreen());

  EXPECT_EQ(left_title, " VORN 5.0 By QAX/JOV ");
  EXPECT_EQ(right_title, " [End] Execute VORN [Esc] Exit VORN ");
  EXPECT_EQ(help, " \x1B\x1A Prev/Next Option Value \x18\x19 Prev/Next Option ");
  EXPECT_TRUE(titles_ok);
  EXPECT_TRUE(cursor_hidden);
  EXPECT_EQ(labels,
            (std::vector<std::string>{
                "Floppy              :", "Floppy Name         :", "Root Directory      :",
                "Path                :", "Print               :", "Printer             :",
                "Prompts During Print:", "Print Totals        :", "Sort By Extensions  :"}));
  EXPECT_EQ(values, (std::vector<std::string>{"No      (Yes", "DISK ONE    ", "Yes         ",
                                              "C:\\UTIL     ", "Yes         ", "IBM Graphics",
                                              "Yes         ", "Yes         ", "No          "}));
  // Floppy is being edited; Floppy Name and Path are greyed.
  EXPECT_EQ(label_attrs, (std::vector<int>{30, 24, 30, 24, 30, 30, 30, 30, 30}));
  EXPECT_EQ(value_attrs, (std::vector<int>{113, 24, 31, 24, 31, 31, 31, 31, 31}));
  // Abandoned: the window is closed and the base screen is back.
  EXPECT_EQ(Char(1, 1), ' ');
  EXPECT_EQ(Attr(1, 1), 0x1F);
  EXPECT_EQ(Char(13, 24), ' ');
}

TEST_F(OptionsScreenTest, RowsAreWalkedSkippingBlankAndGreyedRows) {
  struct Case {
    const char* name;
    bool floppy, root, print;
    std::string keys;
    std::vector<int> rows;
  };
  const std::string down7 = "{Down}{Down}{Down}{Down}{Down}{Down}{Down}";
  const std::string up7 = "{Up}{Up}{Up}{Up}{Up}{Up}{Up}";
  const Case cases[] = {
      {"defaults down", false, true, true, down7 + "{Esc}", {5, 8, 11, 12, 13, 14, 16, 5}},
      {"defaults up", false, true, true, up7 + "{Esc}", {5, 16, 14, 13, 12, 11, 8, 5}},
      {"others down",
       true,
       false,
       false,
       "{Down}{Down}{Down}{Down}{Down}{Down}{Esc}",
       {5, 6, 8, 9, 11, 16, 5}},
      {"others up", true, false, false, "{Up}{Up}{Up}{Up}{Up}{Up}{Esc}", {5, 16, 11, 9, 8, 6, 5}},
      {"all enabled up",
       true,
       false,
       true,
       "{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Esc}",
       {5, 16, 14, 13, 12, 11, 9, 8, 6, 5}},
      {"enter as down",
       true,
       false,
       true,
       "{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Esc}",
       {5, 6, 8, 9, 11, 12, 13, 14, 16, 5}},
      {"letters on switches", false, true, true, "PPHH{Esc}", {5, 8, 11, 8, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options.Floppy = c.floppy;
    Options.RootDirectory = c.root;
    Options.Print = c.print;
    EXPECT_FALSE(RunRecordingRows(c.keys));
    EXPECT_EQ(rows_, c.rows);
  }
}

TEST_F(OptionsScreenTest, SwitchesGreyOrRestoreTheirRowsWhicheverKeyLeaves) {
  // Cells: Floppy Name label and value, Path label and value, Printer label,
  // Print Totals value.
  std::vector<std::vector<int>> attrs;
  auto note = [&](std::size_t) {
    attrs.push_back(
        {Attr(7, 6), Attr(7, 29), Attr(10, 6), Attr(10, 29), Attr(13, 6), Attr(15, 29)});
  };
  // Floppy on, left with Up; up to Root Directory, off, left with Down; on
  // through Path to Print, off, left with Down.
  FeedKeys("{Right}{Up}{Up}{Up}{Up}{Up}{Up}{Right}{Down}{Down}{Right}{Down}{Esc}", note);
  Options.FloppyName = "F";
  Options.CurrentPath = "\\SUB";
  EXPECT_FALSE(RunOptionsScreen());
  ASSERT_EQ(attrs.size(), 13u);
  EXPECT_EQ(attrs[0], (std::vector<int>{24, 24, 24, 24, 30, 31}));
  EXPECT_EQ(attrs[2], (std::vector<int>{30, 31, 24, 24, 30, 31}));
  EXPECT_EQ(attrs[9], (std::vector<int>{30, 31, 30, 31, 30, 31}));
  EXPECT_EQ(attrs[12], (std::vector<int>{30, 31, 30, 31, 24, 24}));
}

TEST_F(OptionsScreenTest, ConfirmingWithPrintOffClearsPromptsAndTotalsForNextTime) {
  Options.Print = false;
  FeedKeys("{End}");
  EXPECT_TRUE(RunOptionsScreen());
  EXPECT_FALSE(Options.PromptsDuringPrint);
  EXPECT_FALSE(Options.PrintTotals);

  // Next run, Print back on: the two rows show No and the first field is Floppy.
  std::vector<std::string> shown;
  int first_row = 0;
  FeedKeys("{Down}{Down}{Right}{Down}{Esc}", [&](std::size_t index) {
    if (index == 0)
      first_row = ActiveRow();
    if (index == 4)
      shown = {Text(14, 29, 3), Text(15, 29, 3)};
  });
  EXPECT_FALSE(RunOptionsScreen());
  EXPECT_EQ(first_row, 5);
  EXPECT_EQ(shown, (std::vector<std::string>{"No ", "No "}));
}

TEST_F(OptionsScreenTest, ConfirmingAppliesThePrinterProfileAndEntersTheRoot) {
  ASSERT_EQ(platform::ChangeDirectory("\\SUB"), 0);
  FeedKeys("{Down}{Down}{Down}{Left}{Left}{End}");
  EXPECT_TRUE(RunOptionsScreen());
  EXPECT_EQ(Options.PrinterIndex, 0);
  EXPECT_EQ(Options.CondensedOnCodes, "\x1B&k2S\x1B&l8D");
  EXPECT_EQ(Options.CondensedOffCodes, "\x1B&k0S\x1B&l6D");
  EXPECT_EQ(Options.CurrentPath, "\\");
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\");
  EXPECT_EQ(Char(13, 24), ' ');  // the window is closed
}

TEST_F(OptionsScreenTest, ConfirmingARootStartsAtTheFloppyOrTheCurrentDrive) {
  tree_.Dir("a");
  platform::machine.config.drives.push_back({'A', tree_.Path("a")});
  platform::ResetDos(platform::machine.config);
  struct Case {
    bool floppy;
    const char* path_row;
    const char* current_before;
    const char* current_after;
  };
  const Case cases[] = {
      {true, "C:\\SUB", "C:\\SUB", "A:\\"},
      {false, "C:\\SUB", "D:\\", "D:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current_after);
    ASSERT_EQ(platform::ChangeDirectory(c.current_before), 0);
    Options.Floppy = c.floppy;
    Options.RootDirectory = true;
    Options.CurrentPath = c.path_row;
    FeedKeys("{End}");
    EXPECT_TRUE(RunOptionsScreen());
    EXPECT_EQ(Options.CurrentPath, c.floppy ? "A:\\" : "\\");
    EXPECT_EQ(platform::GetCurrentDirectory(), c.current_after);
  }
}

TEST_F(OptionsScreenTest, ARootOnAFloppyWithoutADiskIsRefusedBackAtRootDirectory) {
  ASSERT_EQ(platform::ChangeDirectory("\\SUB"), 0);
  Options.Floppy = true;
  Options.CurrentPath = "C:\\UTIL";
  EXPECT_FALSE(RunRecordingRows("{End} {Right}{Esc}"));
  // End on Floppy; a key for the box; then Root Directory is edited.
  ASSERT_EQ(rows_.size(), 4u);
  EXPECT_EQ(rows_[2], 8);
  EXPECT_EQ(Options.CurrentPath, "");
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\SUB");
  EXPECT_EQ(Beeps(), 1);
}

TEST_F(OptionsScreenTest, ThePathRowShowsTheEmptiedPathOnceRedrawn) {
  Options.Floppy = true;
  Options.CurrentPath = "C:\\UTIL";
  std::string path_shown;
  FeedKeys("{End} {Right}{Down}{Esc}", [&](std::size_t index) {
    if (index == 4)
      path_shown = Text(10, 29, 7);
  });
  EXPECT_FALSE(RunOptionsScreen());
  EXPECT_EQ(path_shown, "       ");
}

TEST_F(OptionsScreenTest, AnEmptyPathStartsInTheCurrentDirectory) {
  ASSERT_EQ(platform::ChangeDirectory("\\SUB"), 0);
  Options.RootDirectory = false;
  FeedKeys("{End}");
  EXPECT_TRUE(RunOptionsScreen());
  EXPECT_EQ(Options.CurrentPath, "");
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\SUB");
}

TEST_F(OptionsScreenTest, ARelativePathIsConfirmedAsTheDirectoryItNamed) {
  Options.RootDirectory = false;
  FeedKeys("{Down}{Down}SUB{End}");
  EXPECT_TRUE(RunOptionsScreen());
  EXPECT_EQ(Options.CurrentPath, "C:\\SUB");
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\SUB");
}

TEST_F(OptionsScreenTest, EscSaysTheProgramIsAbortingAndClosesTheScreen) {
  // The message stands only until the window closes: catch it on the display.
  platform::pc_state.clock = std::make_unique<options_testing::RushingClock>();
  bool message_shown = false;
  display_->on_refresh = [&] {
    message_shown = message_shown || Text(13, 24, 33) == "Escape Pressed - Program Aborting";
  };
  FeedKeys("{Down}{Esc}");
  EXPECT_FALSE(RunOptionsScreen());
  EXPECT_TRUE(message_shown);
  EXPECT_EQ(Text(13, 24, 33), std::string(33, ' '));
}

TEST_F(OptionsScreenTest, EscFromATextFieldAbandons) {
  Options.Floppy = true;
  Options.FloppyName = "KEEP";
  FeedKeys("{Down}X{Esc}");
  EXPECT_FALSE(RunOptionsScreen());
  EXPECT_EQ(Options.FloppyName, "KEEP");
  EXPECT_EQ(Char(7, 29), ' ');  // the window is closed
}

}  // namespace
