// Tests for the field editors: the Yes/No switch, the printer chooser, the
// text entry with its two fields, and the path test with its box.
#include "options/field_editors.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "options/options.h"
#include "options/printer_profiles.h"
#include "platform/dos/dos.h"
#include "tests/options/options_fixture.h"
#include "tests/support/key_feed.h"
#include "toolkit/window_stack.h"

namespace {

using options::FieldExitKey;
using options::Options;
using testing_support::FeedKeys;

// Drives the option field editors with scripted keys and checks what each leaves behind: the
// stored value, the key that ended the edit, the beeps and the cells on the screen. FeedKeys
// queues a script before the editor is called, and its optional callback runs at each wait for a
// key, before that key is delivered, which is how the tests see a field while it is active. The
// editors work on the global Options or on a variable passed in, while the path tests also move
// the current directory of the emulated DOS. Repeat builds scripts that press the same keys
// several times.
std::string Repeat(const std::string& keys, int times) {
  std::string script;
  for (int i = 0; i < times; ++i)
    script += keys;
  return script;
}

// The fields live in a full-screen framed window, as on the options screen:
// window (row, column) is screen (row + 1, column + 1).
class FieldEditorsTest : public options_testing::OptionsFixture {
 protected:
  // The base fixture has to be set up before a window can be opened on its screen. Text attribute
  // 31 and frame attribute 30 differ, so a cell's attribute tells which of the two it was drawn
  // with.
  void SetUp() override {
    OptionsFixture::SetUp();
    toolkit::OpenWindow(1, 1, 25, 80, 31, 30, 3, 26);
  }
};

// Left and Right both flip the switch, and a flip stays even when the field is left with Esc. The
// capitals K, M, H, P and O act as Left, Right, Up, Down and End, whose scan codes have the same
// values. Small letters do not: in the last case k, m, Backspace, F1, Home and y beep once each,
// six in all, and leave the value alone.
TEST_F(FieldEditorsTest, YesNoKeys) {
  struct Case {
    const char* keys;
    bool start;
    bool expected;
    FieldExitKey exit;
    int beeps;
  };
  const Case cases[] = {
      {"{Right}{Enter}", false, true, FieldExitKey::Enter, 0},
      {"{Left}{Left}{Down}", true, true, FieldExitKey::Down, 0},
      {"K{Up}", false, true, FieldExitKey::Up, 0},
      {"MO", true, false, FieldExitKey::End, 0},
      {"P", true, true, FieldExitKey::Down, 0},
      {"H", false, false, FieldExitKey::Up, 0},
      {"{Right}{Esc}", false, true, FieldExitKey::Esc, 0},
      {"km{Backspace}{F1}{Home}y{Enter}", false, false, FieldExitKey::Enter, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Starts the count afresh, so that the beeps expected of a case are its own.
    bells_ = 0;
    bool option = c.start;
    FeedKeys(c.keys);
    EXPECT_EQ(options::EditYesNo(5, 28, option), c.exit);
    EXPECT_EQ(option, c.expected);
    EXPECT_EQ(Beeps(), c.beeps);
    // Three cells are compared because "No " needs its trailing blank to cover the last letter of
    // "Yes". Attribute 31 shows that the highlight is gone.
    EXPECT_EQ(Text(6, 29, 3), c.expected ? "Yes" : "No ");
    EXPECT_TRUE(AllAttr(6, 29, 3, 31));
  }
}

// The callback reads the screen while the editor waits for Enter, the one moment at which the
// highlight and the hint are visible. After the return only the plain value is left.
TEST_F(FieldEditorsTest, YesNoHighlightsAndHintsWhileActive) {
  std::string value_seen, hint_seen;
  std::uint8_t value_attr = 0, hint_attr = 0;
  FeedKeys("{Enter}", [&](std::size_t) {
    value_seen = Text(6, 29, 3);
    value_attr = Attr(6, 29);
    hint_seen = Text(6, 37, 8);
    hint_attr = Attr(6, 37);
  });
  bool option = false;
  options::EditYesNo(5, 28, option);
  EXPECT_EQ(value_seen, "No ");
  EXPECT_EQ(value_attr, 113);
  EXPECT_EQ(hint_seen, "(Yes,No)");
  EXPECT_EQ(hint_attr, 29);
  // Afterwards the hint is blanked up to the interior's right edge.
  EXPECT_EQ(Text(6, 37, 43), std::string(43, ' '));
  // Columns 37 to 79 are 43 cells; column 80 belongs to the frame and must not be blanked.
  EXPECT_TRUE(AllAttr(6, 37, 43, 31));
  EXPECT_EQ(Char(6, 80), 0xBA);  // the frame stays
}

// The index runs from 0 to 3 and wraps at both ends: from 2, three steps right go through 3 and 0
// to 1, and from 1, two steps left go through 0 to 3. As in the switch, the capitals K, M and O
// work as cursor keys.
TEST_F(FieldEditorsTest, PrinterChooserWrapsBothWays) {
  struct Case {
    std::uint8_t start;
    const char* keys;
    std::uint8_t expected;
    FieldExitKey exit;
  };
  const Case cases[] = {
      {3, "{Right}{Enter}", 0, FieldExitKey::Enter},
      {0, "{Left}{Down}", 3, FieldExitKey::Down},
      {2, "MMM{Up}", 1, FieldExitKey::Up},
      {1, "K{Left}O", 3, FieldExitKey::End},
      {2, "{Esc}", 2, FieldExitKey::Esc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Options.PrinterIndex = c.start;
    FeedKeys(c.keys);
    EXPECT_EQ(options::EditPrinter(12, 28), c.exit);
    EXPECT_EQ(Options.PrinterIndex, c.expected);
    EXPECT_EQ(Text(13, 29, 12), options::PrinterProfiles[c.expected].ModelName.View());
    EXPECT_TRUE(AllAttr(13, 29, 12, 31));
  }
  EXPECT_EQ(Beeps(), 0);
}

TEST_F(FieldEditorsTest, PrinterChooserHighlightsAndBeepsOnOtherKeys) {
  std::vector<std::string> shown;
  std::vector<std::uint8_t> attrs;
  // One sample is taken before each of the three keys: the starting profile, the one Right moved
  // to, and the same one again because x only beeps.
  FeedKeys("{Right}x{Enter}", [&](std::size_t) {
    shown.push_back(Text(13, 29, 12));
    attrs.push_back(Attr(13, 29));
  });
  Options.PrinterIndex = 3;
  options::EditPrinter(12, 28);
  EXPECT_EQ(shown, (std::vector<std::string>{"No Printer  ", "HP LaserJet ", "HP LaserJet "}));
  EXPECT_EQ(attrs, (std::vector<std::uint8_t>{113, 113, 113}));
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(Text(6, 37, 8), std::string(8, ' '));  // the chooser has no hint
}

TEST_F(FieldEditorsTest, TextFieldsStopAtTheirMaximaWithoutATone) {
  // Of the 25 letters the first 21 are kept; the other four are dropped without a beep.
  FeedKeys(std::string(25, 'N') + "{Enter}");
  EXPECT_EQ(options::EditFloppyName(6, 28), FieldExitKey::Enter);
  EXPECT_EQ(Options.FloppyName, std::string(21, 'N'));

  const std::string long_name(49, 'L');
  tree_.Dir("c/" + long_name);
  // The backslash and 55 letters are cut to 50 characters, a backslash and 49 letters, which is
  // exactly the name of the directory made above. With any other limit the path would not match it
  // and would be refused.
  FeedKeys(std::string("\\").append(55, 'L') + "{Enter}");
  EXPECT_EQ(options::EditPath(9, 28), FieldExitKey::Enter);
  // The 50 characters kept named the directory, which is kept by its DOS name.
  EXPECT_EQ(Options.CurrentPath, "\\LLLLLL~1");
  EXPECT_EQ(Beeps(), 0);
}

// Backspace beeps only when there is nothing left to remove: with "A" the first press empties the
// text and the next two beep, after which B is accepted as usual.
TEST_F(FieldEditorsTest, BackspaceRemovesTheLastCharacterAndBeepsOnEmpty) {
  platform::String text = "ABC";
  FeedKeys("{Backspace}{Backspace}X{Enter}");
  EXPECT_EQ(options::EditText(6, 28, 21, text), FieldExitKey::Enter);
  EXPECT_EQ(text, "AX");
  EXPECT_EQ(Beeps(), 0);

  text = "A";
  FeedKeys("{Backspace}{Backspace}{Backspace}B{Enter}");
  options::EditText(6, 28, 21, text);
  EXPECT_EQ(text, "B");
  EXPECT_EQ(Beeps(), 2);
}

// An emptied field is stored only on Enter. Up, Down and End put the old text back, both in the
// option and on the screen, so passing through the field cannot erase a name.
TEST_F(FieldEditorsTest, EnterStoresAnEmptyTextButCursorKeysKeepTheOld) {
  struct Case {
    const char* leave;
    FieldExitKey exit;
    const char* stored;
  };
  const Case cases[] = {{"{Enter}", FieldExitKey::Enter, ""},
                        {"{Up}", FieldExitKey::Up, "DISK"},
                        {"{Down}", FieldExitKey::Down, "DISK"},
                        {"{End}", FieldExitKey::End, "DISK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leave);
    Options.FloppyName = "DISK";
    FeedKeys(Repeat("{Backspace}", 4) + c.leave);
    EXPECT_EQ(options::EditFloppyName(6, 28), c.exit);
    EXPECT_EQ(Options.FloppyName, c.stored);
    EXPECT_EQ(Text(7, 29, 4), std::string(c.stored).empty() ? "    " : "DISK");
  }
}

// Counterpart of the empty case: once the text has at least one character, leaving with a cursor
// key stores it just as Enter does.
TEST_F(FieldEditorsTest, CursorKeysStoreANonEmptyText) {
  Options.FloppyName = "OLD";
  FeedKeys("{Backspace}W{Down}");
  EXPECT_EQ(options::EditFloppyName(6, 28), FieldExitKey::Down);
  EXPECT_EQ(Options.FloppyName, "OLW");
}

TEST_F(FieldEditorsTest, EscKeepsThePreviousText) {
  Options.FloppyName = "OLD";
  FeedKeys("{Backspace}NEW{Esc}");
  EXPECT_EQ(options::EditFloppyName(6, 28), FieldExitKey::Esc);
  EXPECT_EQ(Options.FloppyName, "OLD");
}

// An extended key must be read together with its scan code. Otherwise Left and Right would leave a
// K and an M in the text, since their scan codes equal those letters. Typed as letters, the same
// capitals are ordinary text here, unlike in the switch and the chooser.
TEST_F(FieldEditorsTest, OtherExtendedKeysAreIgnoredAndLettersAreText) {
  platform::String text;
  FeedKeys("{Left}{Right}{F1}{Home}{Del}KMHOP{Enter}");
  EXPECT_EQ(options::EditText(6, 28, 21, text), FieldExitKey::Enter);
  EXPECT_EQ(text, "KMHOP");
  EXPECT_EQ(Beeps(), 0);
}

TEST_F(FieldEditorsTest, ControlCharactersLandInVideoMemoryAsBytes) {
  platform::String text;
  FeedKeys("A{Tab}\x01{Enter}");
  options::EditText(6, 28, 21, text);
  EXPECT_EQ(text, "A\t\x01");
  // The field starts at screen column 29, so A stands there, the tab in column 30 and the byte 1
  // in column 31. The tab takes one cell and is not expanded.
  EXPECT_EQ(Char(7, 30), 9);
  EXPECT_EQ(Char(7, 31), 1);
}

// The cursor stands just behind the text, at column 29 plus its length. "XY" gives 31, typing A
// and B moves it to 32 and 33, and Backspace brings it back to 32.
TEST_F(FieldEditorsTest, TheCursorFollowsTheTextAndIsHiddenAfterwards) {
  std::vector<int> columns;
  std::vector<bool> hidden;
  FeedKeys("AB{Backspace}{Enter}", [&](std::size_t) {
    EXPECT_EQ(CursorScreenRow(), 7);
    columns.push_back(CursorScreenColumn());
    hidden.push_back(CursorHidden());
  });
  platform::String text = "XY";
  options::EditText(6, 28, 21, text);
  EXPECT_EQ(columns, (std::vector<int>{31, 32, 33, 32}));
  EXPECT_EQ(hidden, (std::vector<bool>{false, false, false, false}));
  EXPECT_TRUE(CursorHidden());
  EXPECT_EQ(text, "XYA");
}

// The text starts with 60 characters against a maximum of 50. The x is refused because the text is
// already too long, eleven backspaces bring it down to 49, y makes it 50 and z is refused again.
TEST_F(FieldEditorsTest, ALongerPathIsKeptWholeUntilBackspaceBringsItBelowTheMaximum) {
  const std::string long_path = std::string("\\").append(59, 'L');
  platform::String text(long_path);
  std::uint8_t last_interior_cell = 0, frame_right = 0, frame_left_below = 0;
  const std::string keys = std::string("x").append(Repeat("{Backspace}", 11)) + "yz{Enter}";
  // Looks at the screen once, after the x has been handled and while all 60 characters are still
  // held. Written out in full from column 29 they would cover the right frame at column 80 and run
  // on into the next screen row, whose first cell is the left frame.
  FeedKeys(keys, [&](std::size_t index) {
    if (index != 1)
      return;
    last_interior_cell = Char(10, 79);
    frame_right = Char(10, 80);
    frame_left_below = Char(11, 1);
  });
  options::EditText(9, 28, 50, text);
  EXPECT_EQ(text, long_path.substr(0, 49) + "y");
  // Shown, the path stops at the interior's edge and leaves the frame whole.
  EXPECT_EQ(last_interior_cell, 'L');
  EXPECT_EQ(frame_right, 0xBA);
  EXPECT_EQ(frame_left_below, 0xBA);
}

// A successful test leaves the program in the directory it tested, while a failed one puts the old
// directory back, also when the path named another drive. An empty path succeeds and stays where
// it is.
TEST_F(FieldEditorsTest, DirectoryExistsEntersOrRestores) {
  struct Case {
    const char* path;
    bool exists;
    const char* current_after;
  };
  const Case cases[] = {
      {"\\SUB\\DEEP", true, "C:\\SUB\\DEEP"},
      {"", true, "C:\\SUB"},
      {"DEEP", true, "C:\\SUB\\DEEP"},
      {"..", true, "C:\\"},
      {"\\NOPE", false, "C:\\SUB"},
      {"D:\\NOPE", false, "C:\\SUB"},
      {"Q:\\", false, "C:\\SUB"},
      {"A:\\", false, "C:\\SUB"},  // a floppy drive without a disk: no prompt, a status
      {"D:\\", true, "D:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Returns to the same place before each case, because an earlier one may have moved away and
    // "DEEP" and ".." are resolved from the current directory.
    ASSERT_EQ(platform::ChangeDirectory("C:\\SUB"), 0);
    EXPECT_EQ(options::DirectoryExists(c.path), c.exists);
    EXPECT_EQ(platform::GetCurrentDirectory(), c.current_after);
  }
  // The test itself is silent; the beep and the message box come from CheckPath.
  EXPECT_EQ(Beeps(), 0);
}

// The box covers rows 10 to 14 and columns 10 to 49, and can be seen only while it waits, so the
// callback records it at the first key. The refused path is emptied and the current directory
// stays as it was.
TEST_F(FieldEditorsTest, ARefusedPathShowsTheRedBoxUntilAKey) {
  ASSERT_EQ(platform::ChangeDirectory("\\SUB"), 0);
  std::string message, title;
  bool box_red = true;
  std::uint8_t corner = 0;
  // Starting at -1 keeps a callback that never ran from looking like a silent box.
  int beeps_while_waiting = -1;
  auto& keys = FeedKeys("{F1}Z", [&](std::size_t index) {
    if (index != 0)
      return;
    corner = Char(10, 10);
    message = Text(12, 24, 12);
    title = Text(14, 15, 29);
    for (int row = 10; row <= 14; ++row)
      box_red = box_red && AllAttr(row, 10, 40, 79);
    beeps_while_waiting = Beeps();
  });
  platform::BoundedString<79> path = "Q:\\GONE";
  EXPECT_FALSE(options::CheckPath(path));
  EXPECT_EQ(path, "");
  EXPECT_EQ(corner, 0xC9);
  EXPECT_EQ(message, "Invalid Path");
  EXPECT_EQ(title, "[ Press Any Key to Continue ]");
  EXPECT_TRUE(box_red);
  EXPECT_EQ(beeps_while_waiting, 1);
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\SUB");
  // The extended key's scan code went with it; the box is gone.
  EXPECT_EQ(keys.KeysLeft(), 1u);
  EXPECT_EQ(Char(12, 24), ' ');
  EXPECT_EQ(Attr(12, 24), 31);
  EXPECT_EQ(Char(10, 10), ' ');
}

// CheckPath enters the directory, so a path kept as "SUB" would next be looked up inside C:\SUB
// and mean C:\SUB\SUB. Storing the full path makes a repeated check give the same result.
TEST_F(FieldEditorsTest, AnAcceptedRelativePathNamesTheDirectoryItEntered) {
  platform::BoundedString<79> path = "SUB";
  EXPECT_TRUE(options::CheckPath(path));
  EXPECT_EQ(path, "C:\\SUB");
  // Tested again from inside SUB, it still names SUB.
  EXPECT_TRUE(options::CheckPath(path));
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\SUB");

  path = "\\SUB\\DEEP";
  EXPECT_TRUE(options::CheckPath(path));
  EXPECT_EQ(path, "\\SUB\\DEEP");  // a path from the root stays as typed
}

// An accepted path typed (or given) with "/" is kept with "\\", so the walk's
// pending paths and printed path lines read "\\SUB\\DEEP", never "/SUB\\deep".
TEST_F(FieldEditorsTest, AnAcceptedPathTakesBackslashes) {
  // The cases run on from one another without a return to C:. The D: path has to stay last, since
  // a path without a drive after it would be looked up on D:.
  const char* const cases[][2] = {
      {"/SUB/DEEP", "\\SUB\\DEEP"}, {"C:/SUB", "C:\\SUB"}, {"/", "\\"}, {"D:/", "D:\\"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    platform::BoundedString<79> path = c[0];
    EXPECT_TRUE(options::CheckPath(path));
    EXPECT_EQ(path, c[1]);
  }
}

// A directory that can be entered but not searched would be walked as an
// empty one: as a start path it is refused. Root searches every directory,
// so the test runs in a child that has given up root's rights.
TEST_F(FieldEditorsTest, ADirectoryThatCannotBeSearchedIsRefused) {
  // Mode 0311 gives no class of user the right to read, yet all may enter. The top of the tree is
  // opened with 0755 so that the child can still reach the directories below it once it is no
  // longer root.
  tree_.Dir("c/LOCKED/INSIDE");
  tree_.Chmod("c/LOCKED", 0311);  // enterable, not readable
  tree_.Chmod("", 0755);
  const auto test_without_root = [&] {
    testing_support::GiveUpRoot();
    const bool refused = !options::DirectoryExists("\\LOCKED");
    const bool stayed = platform::GetCurrentDirectory() == "C:\\";
    // Guards against a false pass: if the child could reach nothing at all, \LOCKED would be
    // refused for the wrong reason.
    const bool others_pass = options::DirectoryExists("\\SUB");
    std::fprintf(stderr, "refused %d, stayed %d, others pass %d\n", refused, stayed, others_pass);
    // Ends the child at once, without static destructors or exit handlers, and passes the verdict
    // to the parent as the exit status.
    std::_Exit(refused && stayed && others_pass ? 0 : 1);
  };
  // EXPECT_EXIT runs the lambda in a child process, so the rights given up there are still held by
  // the tests that follow.
  EXPECT_EXIT(test_without_root(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FieldEditorsTest, AnAcceptedRelativePathIsShownAsTheFullPathAlone) {
  ASSERT_EQ(platform::ChangeDirectory("\\SUB\\DEEP"), 0);
  FeedKeys("..\\..\\SUB{Enter}");
  EXPECT_EQ(options::EditPath(9, 28), FieldExitKey::Enter);
  EXPECT_EQ(Options.CurrentPath, "C:\\SUB");
  // The typed text has nine characters and the stored path six, so the three blanks show that the
  // rest of the typed text was wiped.
  EXPECT_EQ(Text(10, 29, 9), "C:\\SUB   ");
}

TEST_F(FieldEditorsTest, EditPathCannotBeLeftWithARefusedPath) {
  // A start path that is no longer there, left with Esc: refused, then edited
  // again from an empty text.
  Options.CurrentPath = "\\GONE";
  bool field_blank_after_box = false;
  // Esc is key 0 and leads to the refusal, the blank is key 1 and closes the box, and the
  // backslash is key 2, the first one typed into the reopened field. The field must by then be
  // empty where the five characters of \GONE stood.
  FeedKeys("{Esc} \\SUB{Enter}", [&](std::size_t index) {
    if (index == 2)
      field_blank_after_box = Text(10, 29, 5) == "     ";
  });
  // The exit key reported is the Enter that ended the second edit; the Esc of the refused one is
  // not passed on.
  EXPECT_EQ(options::EditPath(9, 28), FieldExitKey::Enter);
  EXPECT_TRUE(field_blank_after_box);
  EXPECT_EQ(Options.CurrentPath, "\\SUB");
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\SUB");
  EXPECT_EQ(Text(10, 29, 4), "\\SUB");
  EXPECT_EQ(Beeps(), 1);
}

// The X is deleted and Enter stores the empty text. No box opens, and the current directory is
// still the one entered before the edit.
TEST_F(FieldEditorsTest, AnEmptyPathPassesWithoutChangingDirectory) {
  ASSERT_EQ(platform::ChangeDirectory("\\SUB"), 0);
  Options.CurrentPath = "X";
  FeedKeys("{Backspace}{Enter}");
  EXPECT_EQ(options::EditPath(9, 28), FieldExitKey::Enter);
  EXPECT_EQ(Options.CurrentPath, "");
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\SUB");
}

}  // namespace
