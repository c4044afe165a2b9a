/*
 * The field editors. Keys come from the BIOS keyboard: a character code, or
 * 0 and then the key's scan code. The switch and the chooser take one code
 * per key (so "K", "M", "H", "O", "P" act as the cursor keys there); the
 * text entry keeps characters and scan codes apart.
 */
#include "options/field_editors.h"

#include "options/options.h"
#include "options/printer_profiles.h"
#include "options/screen_colours.h"
#include "platform/dos/dos.h"
#include "platform/host/box_list.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "toolkit/screen_surface.h"
#include "toolkit/window_output.h"
#include "toolkit/window_stack.h"

namespace options {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;

// A key as one code: the character code, or the scan code of an extended key.
std::uint8_t ReadKeyCode() {
  const std::uint8_t code = platform::ReadKey();
  return code == 0 ? platform::ReadKey() : code;
}

// The codes that end a switch or the chooser.
bool IsExitCode(std::uint8_t code) {
  return code == kEnter || code == kEsc || code == platform::scan::kUp ||
         code == platform::scan::kDown || code == platform::scan::kEnd;
}

// True when a search of the current directory runs to its end.
bool CurrentDirectoryCanBeSearched() {
  platform::SearchRec search;
  const int status = platform::FindFirst("*.*", platform::kAttrAnyFile, search);
  platform::FindClose(search);
  return status == platform::kDosOk || status == platform::kDosNoMoreFiles ||
         status == platform::kDosFileNotFound;
}

}  // namespace

void WriteFieldText(std::uint8_t row, std::uint8_t column, std::string_view text) {
  const std::uint8_t inner_width = toolkit::WorkingPage.CurrentWindow.InnerWidth;
  const std::size_t room = column <= inner_width ? inner_width - column + 1 : 0;
  toolkit::WriteAt(row, column, text.substr(0, room));
}

void Beep() {
  platform::Sound(110);
  platform::Delay(250);
  platform::NoSound();
}

FieldExitKey EditYesNo(std::uint8_t row, std::uint8_t column, bool& option) {
  toolkit::WindowTextAttr = kHintAttr;
  toolkit::WriteAt(row, column + 8, "(Yes,No)");
  toolkit::WindowTextAttr = kEditingAttr;
  std::uint8_t code = 0;
  for (;;) {
    toolkit::WriteAt(row, column, YesNoText[option]);
    code = ReadKeyCode();
    if (code == platform::scan::kLeft || code == platform::scan::kRight) {
      option = !option;
    } else if (IsExitCode(code)) {
      break;
    } else {
      Beep();
    }
  }
  toolkit::WindowTextAttr = kValueAttr;
  toolkit::WriteAt(row, column, YesNoText[option]);
  toolkit::ClearLineFrom(row, column + 8, kValueAttr);
  return static_cast<FieldExitKey>(code);
}

FieldExitKey EditPrinter(std::uint8_t row, std::uint8_t column) {
  toolkit::WindowTextAttr = kEditingAttr;
  std::uint8_t code = 0;
  for (;;) {
    toolkit::WriteAt(row, column, PrinterProfiles[Options.PrinterIndex].ModelName);
    code = ReadKeyCode();
    if (code == platform::scan::kLeft) {
      Options.PrinterIndex = Options.PrinterIndex == 0 ? 3 : Options.PrinterIndex - 1;
    } else if (code == platform::scan::kRight) {
      Options.PrinterIndex = Options.PrinterIndex == 3 ? 0 : Options.PrinterIndex + 1;
    } else if (IsExitCode(code)) {
      break;
    } else {
      Beep();
    }
  }
  toolkit::WindowTextAttr = kValueAttr;
  toolkit::WriteAt(row, column, PrinterProfiles[Options.PrinterIndex].ModelName);
  return static_cast<FieldExitKey>(code);
}

FieldExitKey EditText(std::uint8_t row, std::uint8_t column, std::uint8_t max_length,
                      platform::String& text) {
  toolkit::SetCursorMode(toolkit::kCursorShown);
  platform::String copy = text;
  std::uint8_t position = static_cast<std::uint8_t>(copy.Length());
  std::uint8_t code = 0;
  bool ended = false;
  while (!ended) {
    toolkit::GotoWindowXY(row, column + position);
    const std::uint8_t key = platform::ReadKey();
    if (key == 0) {
      const std::uint8_t scan_code = platform::ReadKey();
      if (scan_code == platform::scan::kUp || scan_code == platform::scan::kDown ||
          scan_code == platform::scan::kEnd) {
        code = scan_code;
        ended = true;
        // A field left by a cursor key keeps its old text rather than none.
        if (!copy.Empty())
          text = copy;
      }
    } else if (key == kEsc) {
      code = kEsc;
      ended = true;
    } else if (key == kBackspace) {
      if (position >= 1) {
        copy.SetLength(copy.Length() - 1);
        --position;
      } else {
        Beep();
      }
    } else if (key == kEnter) {
      code = kEnter;
      ended = true;
      text = copy;
    } else if (position < max_length) {
      copy.Append(static_cast<char>(key));
      ++position;
    }
    toolkit::ClearLineFrom(row, column, toolkit::WindowTextAttr);
    WriteFieldText(row, column, copy.View());
  }
  toolkit::SetCursorMode(toolkit::kCursorHidden);
  return static_cast<FieldExitKey>(code);
}

FieldExitKey EditFloppyName(std::uint8_t row, std::uint8_t column) {
  toolkit::WindowTextAttr = kValueAttr;
  const FieldExitKey key = EditText(row, column, 21, Options.FloppyName);
  toolkit::WindowTextAttr = kValueAttr;
  WriteFieldText(row, column, Options.FloppyName.View());
  return key;
}

FieldExitKey EditPath(std::uint8_t row, std::uint8_t column) {
  const std::uint8_t max_length = static_cast<std::uint8_t>(78 - column);
  FieldExitKey key;
  for (;;) {
    toolkit::WindowTextAttr = kValueAttr;
    key = EditText(row, column, max_length, Options.CurrentPath);
    if (CheckPath(Options.CurrentPath))
      break;
    // The refused text is gone: show the empty field that is edited next.
    toolkit::ClearLineFrom(row, column, kValueAttr);
  }
  // An accepted relative path is now the full path, which may be shorter
  // than what was typed.
  toolkit::ClearLineFrom(row, column, kValueAttr);
  toolkit::WindowTextAttr = kValueAttr;
  WriteFieldText(row, column, Options.CurrentPath.View());
  return key;
}

bool CheckPath(platform::BoundedString<79>& path) {
  // An accepted path is kept as the directory's own DOS path, found before
  // the test enters it: the walk builds its pending paths on it, and a
  // relative path tested again on End would name another directory.
  platform::BoundedString<79> tested = path;
  if (!path.Empty())
    platform::CanonicalPath(path.View(), tested);
  if (DirectoryExists(tested.View())) {
    path = tested;
    return true;
  }
  path = "";
  toolkit::SetWindowStyle(toolkit::StyleShadowRight | toolkit::StyleExplode |
                          toolkit::StyleNoCursor);
  toolkit::OpenWindow(10, 10, 5, 40, kInvalidPathAttr, kInvalidPathAttr, 3, 26);
  toolkit::WriteFrameTitle(toolkit::kEdgeBottom, toolkit::kAlignCentre, toolkit::WindowFrameAttr,
                           "[ Press Any Key to Continue ]");
  Beep();
  toolkit::WriteCentred(2, "Invalid Path");
  if (platform::ReadKey() == 0)
    platform::ReadKey();
  toolkit::SetWindowStyle(0);
  toolkit::CloseWindow();
  return false;
}

bool DirectoryExists(std::string_view path) {
  const platform::BoundedString<79> target = path;
  const platform::BoundedString<79> noted = platform::GetCurrentDirectory();
  // A box's disks are catalogued from A:\ whatever is in the drive: one
  // whose root cannot be read is a disk that could not be catalogued.
  const bool box_root = !platform::BoxImages().empty() && target == "A:\\";
  // A directory the host will not let us search is entered as on DOS, but a
  // walk from it would list nothing: it is no start path.
  if (platform::ChangeDirectory(target.View()) != platform::kDosOk ||
      (!target.Empty() && !box_root && !CurrentDirectoryCanBeSearched())) {
    // Going back to the noted directory also brings back its drive.
    platform::ChangeDirectory(noted.View());
    return false;
  }
  return true;
}

}  // namespace options
