/*
 * The options screen: a full-screen window with one row per option. Labels
 * start in column 5 and values in column 28 of rows 5 to 16 (rows 7, 10 and
 * 15 separate the groups). A row whose option has no effect is greyed and
 * skipped; OptionRow names the row edited next.
 */
#include "options/options_screen.h"

#include <string_view>

#include "options/field_editors.h"
#include "options/options.h"
#include "options/printer_profiles.h"
#include "options/screen_colours.h"
#include "toolkit/screen_surface.h"
#include "toolkit/window_output.h"
#include "toolkit/window_stack.h"

namespace options {

std::uint8_t OptionRow = 5;

namespace {

constexpr std::uint8_t kValueColumn = 28;
constexpr std::uint8_t kLabelColumn = 5;

constexpr std::uint8_t kFloppyRow = 5, kFloppyNameRow = 6, kRootDirectoryRow = 8, kPathRow = 9;
constexpr std::uint8_t kPrintRow = 11, kPrinterRow = 12, kPromptsRow = 13, kTotalsRow = 14;
constexpr std::uint8_t kSortRow = 16;

constexpr std::uint8_t kOptionRows[] = {kFloppyRow,  kFloppyNameRow, kRootDirectoryRow,
                                        kPathRow,    kPrintRow,      kPrinterRow,
                                        kPromptsRow, kTotalsRow,     kSortRow};

std::string_view Label(std::uint8_t row) {
  switch (row) {
    case kFloppyRow:
      return "Floppy              :";
    case kFloppyNameRow:
      return "Floppy Name         : ";
    case kRootDirectoryRow:
      return "Root Directory      :";
    case kPathRow:
      return "Path                : ";
    case kPrintRow:
      return "Print               :";
    case kPrinterRow:
      return "Printer             :";
    case kPromptsRow:
      return "Prompts During Print:";
    case kTotalsRow:
      return "Print Totals        :";
    default:
      return "Sort By Extensions  :";
  }
}

std::string_view Value(std::uint8_t row) {
  switch (row) {
    case kFloppyRow:
      return YesNoText[Options.Floppy].View();
    case kFloppyNameRow:
      return Options.FloppyName.View();
    case kRootDirectoryRow:
      return YesNoText[Options.RootDirectory].View();
    case kPathRow:
      return Options.CurrentPath.View();
    case kPrintRow:
      return YesNoText[Options.Print].View();
    case kPrinterRow:
      return PrinterProfiles[Options.PrinterIndex].ModelName.View();
    case kPromptsRow:
      return YesNoText[Options.PromptsDuringPrint].View();
    case kTotalsRow:
      return YesNoText[Options.PrintTotals].View();
    default:
      return YesNoText[Options.SortByExtensions].View();
  }
}

bool Greyed(std::uint8_t row) {
  switch (row) {
    case kFloppyNameRow:
      return !Options.Floppy;
    case kPathRow:
      return Options.RootDirectory;
    case kPrinterRow:
    case kPromptsRow:
    case kTotalsRow:
      return !Options.Print;
    default:
      return false;
  }
}

void DrawLabel(std::uint8_t row) {
  toolkit::WindowTextAttr = Greyed(row) ? kGreyedAttr : kLabelAttr;
  toolkit::WriteAt(row, kLabelColumn, Label(row));
}

void DrawValue(std::uint8_t row) {
  // A text value may have become shorter (a refused path is emptied).
  if (row == kFloppyNameRow || row == kPathRow) {
    toolkit::ClearLineFrom(row, kValueColumn, kValueAttr);
  }
  toolkit::WindowTextAttr = Greyed(row) ? kGreyedAttr : kValueAttr;
  WriteFieldText(row, kValueColumn, Value(row));
}

void DrawRow(std::uint8_t row) {
  DrawLabel(row);
  DrawValue(row);
}

void DrawPrintRows() {
  for (std::uint8_t row = kPrinterRow; row <= kTotalsRow; ++row)
    DrawLabel(row);
  for (std::uint8_t row = kPrinterRow; row <= kTotalsRow; ++row)
    DrawValue(row);
}

void DrawScreen() {
  toolkit::OpenWindow(1, 1, 25, 80, kValueAttr, kLabelAttr, 3, 26);
  toolkit::WriteFrameTitle(toolkit::kEdgeTop, toolkit::kAlignLeft, kTitleAttr,
                           " VORN 5.0 By QAX/JOV ");
  toolkit::WriteFrameTitle(toolkit::kEdgeTop, toolkit::kAlignRight, kValueAttr,
                           " [End] Execute VORN [Esc] Exit VORN ");
  toolkit::WriteFrameTitle(toolkit::kEdgeBottom, toolkit::kAlignCentre, kValueAttr,
                           " \x1B\x1A Prev/Next Option Value \x18\x19 Prev/Next Option ");
  toolkit::SetCursorMode(toolkit::kCursorHidden);
  for (const std::uint8_t row : kOptionRows)
    DrawLabel(row);
  for (const std::uint8_t row : kOptionRows)
    DrawValue(row);
  OptionRow = 5;
}

// Edits the field of OptionRow, first moving OptionRow down past blank and
// greyed rows (and from beyond the last row to the first).
FieldExitKey EditOptionRow() {
  for (;;) {
    switch (OptionRow) {
      case 5: {
        const FieldExitKey key = EditYesNo(kFloppyRow, kValueColumn, Options.Floppy);
        DrawRow(kFloppyNameRow);
        return key;
      }
      case 6:
        if (Options.Floppy)
          return EditFloppyName(kFloppyNameRow, kValueColumn);
        OptionRow = 8;
        break;
      case 7:
      case 8: {
        OptionRow = 8;
        const FieldExitKey key = EditYesNo(kRootDirectoryRow, kValueColumn, Options.RootDirectory);
        DrawRow(kPathRow);
        return key;
      }
      case 9:
        if (!Options.RootDirectory)
          return EditPath(kPathRow, kValueColumn);
        OptionRow = 11;
        break;
      case 10:
      case 11: {
        OptionRow = 11;
        const FieldExitKey key = EditYesNo(kPrintRow, kValueColumn, Options.Print);
        DrawPrintRows();
        return key;
      }
      case 12:
        if (Options.Print)
          return EditPrinter(kPrinterRow, kValueColumn);
        OptionRow = 16;
        break;
      case 13:
        if (Options.Print) {
          return EditYesNo(kPromptsRow, kValueColumn, Options.PromptsDuringPrint);
        }
        OptionRow = 16;
        break;
      case 14:
        if (Options.Print)
          return EditYesNo(kTotalsRow, kValueColumn, Options.PrintTotals);
        OptionRow = 16;
        break;
      case 15:
      case 16:
        OptionRow = 16;
        return EditYesNo(kSortRow, kValueColumn, Options.SortByExtensions);
      default:
        OptionRow = 5;
        break;
    }
  }
}

// Moves OptionRow up one row, onto the nearest enabled row above a blank one,
// and from above the first row to the last.
void MoveUp() {
  --OptionRow;
  if (OptionRow == 7) {
    OptionRow = Options.Floppy ? 6 : 5;
  } else if (OptionRow == 10) {
    OptionRow = Options.RootDirectory ? 8 : 9;
  } else if (OptionRow == 15) {
    OptionRow = Options.Print ? 14 : 11;
  } else if (OptionRow < 5) {
    OptionRow = 16;
  }
}

}  // namespace

bool RunOptionsScreen() {
  DrawScreen();
  for (;;) {
    const FieldExitKey key = EditOptionRow();
    if (key == FieldExitKey::Enter || key == FieldExitKey::Down) {
      ++OptionRow;
    } else if (key == FieldExitKey::Up) {
      MoveUp();
    } else if (key == FieldExitKey::End) {
      if (Options.RootDirectory)
        Options.CurrentPath = Options.Floppy ? "A:\\" : "\\";
      if (CheckPath(Options.CurrentPath))
        break;
      OptionRow = 8;
    } else {
      toolkit::ClearWindow();
      toolkit::WriteCentred(12, "Escape Pressed - Program Aborting");
      toolkit::CloseWindow();
      return false;
    }
  }
  if (!Options.Print) {
    Options.PromptsDuringPrint = false;
    Options.PrintTotals = false;
  }
  toolkit::ClearWindow();
  ApplyPrinterProfile();
  toolkit::CloseWindow();
  return true;
}

}  // namespace options
