/*
 * The window stack: framed windows over the text screen that save what they
 * cover and give it back when closed, in reverse order of opening. Slot 0 of
 * WindowTable is the base window (the whole screen, permanent); ordinary
 * windows take slots 1, 2, ... upwards (TopWindow), hidden ones 25, 24, ...
 * downwards (HiddenFloor). The active window's record is the working copy
 * CurrentWindow; WindowTextAttr and WindowFrameAttr are its fields. Positions
 * in records are absolute screen rows and columns counted from 1, except
 * CursorRow and CursorColumn, which count inside the interior.
 */
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/screen_surface.h"

namespace toolkit {

// Style bits, given to SetWindowStyle.
inline constexpr std::uint16_t StyleInner = 0x0001;
inline constexpr std::uint16_t StylePermanent = 0x0002;
inline constexpr std::uint16_t StyleShadowLeft = 0x0004;
inline constexpr std::uint16_t StyleShadowRight = 0x0008;
inline constexpr std::uint16_t StyleExplode = 0x0010;
inline constexpr std::uint16_t StyleHidden = 0x0020;
inline constexpr std::uint16_t StyleVirtual = 0x0040;
inline constexpr std::uint16_t StyleNoCursor = 0x0080;
inline constexpr std::uint16_t StyleNoClear = 0x0100;

// Kind bits, set by the toolkit.
inline constexpr std::uint16_t KindScreen = 0x1000;
inline constexpr std::uint16_t KindHidden = 0x2000;
inline constexpr std::uint16_t KindVirtual = 0x4000;
inline constexpr std::uint16_t kKindBits = KindScreen | KindHidden | KindVirtual;

inline constexpr std::uint16_t kWindowSlots = 26;  // slot 0 is the base window
inline constexpr std::uint8_t kViewSlots = 4;
inline constexpr std::uint8_t kFreeViewSlotId = 0x1B;

// One window. Copied whole between the table, CurrentWindow and page states.
struct WindowRecord {
  std::uint8_t Top = 0;
  std::uint8_t Left = 0;
  std::uint8_t Height = 0;  // outer, frame included
  std::uint8_t Width = 0;
  std::uint8_t Bottom = 0;  // Top + Height - 1
  std::uint8_t Right = 0;   // Left + Width - 1
  std::uint8_t InnerTop = 0;
  std::uint8_t InnerLeft = 0;
  std::uint8_t InnerHeight = 0;
  std::uint8_t InnerWidth = 0;
  std::uint8_t InnerBottom = 0;
  std::uint8_t InnerRight = 0;
  std::uint16_t TextAttr = 0;      // WindowTextAttr while active
  std::uint16_t FrameAttr = 0;     // WindowFrameAttr while active
  std::uint16_t OpenTextAttr = 0;  // kept, not consulted
  std::uint8_t FrameStyle = 0;     // 0: no frame
  std::uint8_t GivenFrameStyle = 0;
  std::uint8_t WindowId = 0;
  std::uint8_t CursorRow = 1;  // inside the interior, from 1
  std::uint8_t CursorColumn = 1;
  std::uint16_t Flags = 0;  // style and kind bits
  std::uint16_t CursorShape = 0;
  std::uint8_t SaveLeft = 0;
  std::uint8_t SaveWidth = 0;
  std::uint8_t SaveHeight = 0;  // the saved area's top is Top
  std::uint16_t SaveSize = 0;   // bytes
  platform::FarAddress SaveBuffer;
  ScreenDescriptor Screen;
  std::uint8_t ViewRow = 0;
  std::uint8_t ViewColumn = 0;
  std::uint8_t TitleFrameStyle = 0;  // style used when an edge is redrawn
  std::uint16_t ViewSlot = 0;
};

// Everything the stack knows about one display page.
struct PageState {
  std::array<WindowRecord, kWindowSlots> WindowTable;
  WindowRecord CurrentWindow;  // working copy of the active window's record
  WindowRecord ViewWindow;
  std::uint16_t TopWindow = 0;  // highest ordinary window; 0: base only
  std::uint16_t HiddenFloor = kWindowSlots;
  std::uint16_t ActiveWindow = 0;  // slot whose record is in CurrentWindow
  std::uint8_t PermanentCount = 0;
  std::uint16_t DefaultCursorShape = 0;
  std::uint16_t NextWindowStyle = 0;
  std::uint8_t BaseInnerLeft = 0, BaseInnerRight = 0, BaseInnerTop = 0, BaseInnerBottom = 0;
};

// The working page state.
extern PageState WorkingPage;

// Index of the on-screen window that last took the hardware cursor.
extern std::uint16_t CursorOwner;

// Sizes of the records as the heap blocks hold them: the fields packed in order.
inline constexpr std::uint16_t kScreenDescriptorBytes = 11;
inline constexpr std::uint16_t kWindowRecordBytes = 41 + kScreenDescriptorBytes;
inline constexpr std::uint16_t kPageStateBytes = (kWindowSlots + 2) * kWindowRecordBytes + 15;
inline constexpr std::uint16_t kViewTableBytes = kViewSlots * kWindowRecordBytes;

// The page-state blocks and the view table taken by InitWindows.
struct WindowHeapBlocks {
  std::uint8_t ManagedPages = 0;                   // pages with a page-state block
  std::array<platform::FarAddress, 2> PageStates;  // one block per managed page
  bool ViewTableTaken = false;
  platform::FarAddress ViewTable;  // kViewSlots packed records
  std::uint8_t VirtualRows = 0;    // size of a view window's virtual screen
  std::uint8_t VirtualColumns = 0;
};
extern WindowHeapBlocks WindowBlocks;

// The active window's text and frame attributes; assigning changes them for
// that window only.
inline std::uint16_t& WindowTextAttr = WorkingPage.CurrentWindow.TextAttr;
inline std::uint16_t& WindowFrameAttr = WorkingPage.CurrentWindow.FrameAttr;

// Makes the whole screen the base window in attr, blanking it when
// clear_screen; runs before any other window operation.
void InitWindows(std::uint16_t attr, bool clear_screen);

// Sets the style of every following OpenWindow (shadow right wins over left;
// inner excludes hidden and virtual).
void SetWindowStyle(std::uint16_t style);

// Opens and activates a window; top or left 0 centres it on that axis;
// height and width include the frame.
void OpenWindow(std::uint8_t top, std::uint8_t left, std::uint8_t height, std::uint8_t width,
                std::uint16_t text_attr, std::uint16_t frame_attr, std::uint8_t frame_style,
                std::uint8_t window_id);

// Closes the top window, restoring what it covered, and activates the one below.
void CloseWindow();

// Copies the active window's cursor and output position into its slot.
void StoreActiveWindow();

// Makes the record of slot index the working copy and its screen current.
void LoadWindow(std::uint16_t index);

// Gives the active window the console attribute and window, its output
// position and the hardware cursor.
void ActivateWindow();

}  // namespace toolkit
