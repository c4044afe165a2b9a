/*
 * The window stack over CurrentScreen: opening, closing and the moves of
 * records between WindowTable and the working copy CurrentWindow. Hidden and
 * view windows are not built: their style bits are dropped, so such a window
 * opens as an ordinary one on the screen.
 */
#include "toolkit/window_stack.h"

#include <algorithm>
#include <cstdint>

#include "platform/pc/console.h"
#include "platform/pc/heap.h"
#include "platform/pc/memory.h"
#include "toolkit/failure_report.h"
#include "toolkit/frames.h"
#include "toolkit/screen_surface.h"
#include "toolkit/video_detection.h"
#include "toolkit/window_output.h"

namespace toolkit {

PageState WorkingPage;
std::uint16_t CursorOwner = 0;
WindowHeapBlocks WindowBlocks;

namespace {

WindowRecord& Current() {
  return WorkingPage.CurrentWindow;
}

bool IsInner(const WindowRecord& window) {
  return (window.Flags & StyleInner) != 0;
}
bool IsOnScreen(const WindowRecord& window) {
  return (window.Flags & KindScreen) != 0;
}

// Writes records into a heap block field by field, packed, little-endian.
class PackedWriter {
 public:
  explicit PackedWriter(platform::FarAddress block) : at_(block) {}

  void Byte(std::uint8_t value) {
    platform::PokeByte(at_.segment, at_.offset, value);
    at_.offset = static_cast<std::uint16_t>(at_.offset + 1);
  }
  void Word(std::uint16_t value) {
    platform::PokeWord(at_.segment, at_.offset, value);
    at_.offset = static_cast<std::uint16_t>(at_.offset + 2);
  }
  void Address(platform::FarAddress value) {
    Word(value.offset);
    Word(value.segment);
  }
  void Screen(const ScreenDescriptor& screen) {
    Byte(screen.Rows);
    Byte(screen.Columns);
    Word(screen.Size);
    Byte(screen.SnowCheck ? 1 : 0);
    Word(screen.OutputPosition);
    Address(screen.Buffer);
  }
  void Record(const WindowRecord& r) {
    for (std::uint8_t value :
         {r.Top, r.Left, r.Height, r.Width, r.Bottom, r.Right, r.InnerTop, r.InnerLeft,
          r.InnerHeight, r.InnerWidth, r.InnerBottom, r.InnerRight}) {
      Byte(value);
    }
    Word(r.TextAttr);
    Word(r.FrameAttr);
    Word(r.OpenTextAttr);
    Byte(r.FrameStyle);
    Byte(r.GivenFrameStyle);
    Byte(r.WindowId);
    Byte(r.CursorRow);
    Byte(r.CursorColumn);
    Word(r.Flags);
    Word(r.CursorShape);
    Byte(r.SaveLeft);
    Byte(r.SaveWidth);
    Byte(r.SaveHeight);
    Word(r.SaveSize);
    Address(r.SaveBuffer);
    Screen(r.Screen);
    Byte(r.ViewRow);
    Byte(r.ViewColumn);
    Byte(r.TitleFrameStyle);
    Word(r.ViewSlot);
  }
  void Page(const PageState& page) {
    for (const WindowRecord& record : page.WindowTable)
      Record(record);
    Record(page.CurrentWindow);
    Record(page.ViewWindow);
    Word(page.TopWindow);
    Word(page.HiddenFloor);
    Word(page.ActiveWindow);
    Byte(page.PermanentCount);
    Word(page.DefaultCursorShape);
    Word(page.NextWindowStyle);
    Byte(page.BaseInnerLeft);
    Byte(page.BaseInnerRight);
    Byte(page.BaseInnerTop);
    Byte(page.BaseInnerBottom);
  }

 private:
  platform::FarAddress at_;
};

// Fills in Bottom, Right and the interior from Top, Left, Height, Width and FrameStyle.
void SetGeometry(WindowRecord& w, std::uint8_t top, std::uint8_t left, std::uint8_t height,
                 std::uint8_t width) {
  const std::uint8_t frame = w.FrameStyle != 0 ? 1 : 0;
  w.Top = top;
  w.Left = left;
  w.Height = height;
  w.Width = width;
  w.Bottom = static_cast<std::uint8_t>(top + height - 1);
  w.Right = static_cast<std::uint8_t>(left + width - 1);
  w.InnerTop = static_cast<std::uint8_t>(top + frame);
  w.InnerLeft = static_cast<std::uint8_t>(left + frame);
  w.InnerHeight = static_cast<std::uint8_t>(height - 2 * frame);
  w.InnerWidth = static_cast<std::uint8_t>(width - 2 * frame);
  w.InnerBottom = static_cast<std::uint8_t>(w.Bottom - frame);
  w.InnerRight = static_cast<std::uint8_t>(w.Right - frame);
}

ShadowSide ShadowOf(std::uint16_t flags) {
  if (flags & StyleShadowRight)
    return ShadowSide::Right;
  if (flags & StyleShadowLeft)
    return ShadowSide::Left;
  return ShadowSide::None;
}

std::uint8_t Centred(std::uint8_t area, std::uint8_t size) {
  return static_cast<std::uint8_t>((area - size) / 2 + 1);
}

bool HeapHas(std::uint32_t size_bytes) {
  // Blocks are taken with a 16-bit size, so a larger one never fits.
  return size_bytes <= 0xFFFF && static_cast<std::int64_t>(size_bytes) <= platform::MaxAvail();
}

}  // namespace

void InitWindows(std::uint16_t attr, bool clear_screen) {
  CheckZenithRom();
  platform::SetCheckSnow(CurrentScreen.SnowCheck);
  if (Video.CheckShadowBuffer) {
    DetectShadowBuffer();
    if (Video.ShadowBufferInUse)
      platform::SetDirectVideo(false);
  }

  WorkingPage.TopWindow = 0;
  WorkingPage.ActiveWindow = 0;
  WorkingPage.PermanentCount = 0;
  CursorOwner = 0;
  WorkingPage.HiddenFloor = kWindowSlots;

  WindowRecord& base = Current();
  base = WindowRecord{};
  base.TextAttr = attr;
  base.FrameAttr = attr;
  base.OpenTextAttr = attr;
  base.FrameStyle = 0;
  base.TitleFrameStyle = 0;
  base.WindowId = 0;
  base.Flags = KindScreen | StylePermanent;
  base.CursorShape = GetCursorShape();
  WorkingPage.DefaultCursorShape = base.CursorShape;
  WorkingPage.NextWindowStyle = 0;
  base.SaveSize = 0;
  SetGeometry(base, 1, 1, CurrentScreen.Rows, CurrentScreen.Columns);
  WorkingPage.BaseInnerLeft = base.InnerLeft;
  WorkingPage.BaseInnerRight = base.InnerRight;
  WorkingPage.BaseInnerTop = base.InnerTop;
  WorkingPage.BaseInnerBottom = base.InnerBottom;
  // Slot 0 holds the base window from here on, so that a failure report
  // raised by the heap checks below finds a screen to draw on.
  base.Screen = CurrentScreen;
  WorkingPage.WindowTable[0] = base;

  const std::uint8_t last_page =
      Video.ShadowBufferInUse ? 0 : std::min<std::uint8_t>(Video.LastPage, 1);
  WindowBlocks.ManagedPages = 0;
  if (!HeapHas(static_cast<std::uint32_t>(last_page + 1) * kPageStateBytes)) {
    RaiseWindowError(WindowError::NotEnoughHeap);
  } else {
    WindowBlocks.ManagedPages = static_cast<std::uint8_t>(last_page + 1);
    for (std::uint8_t page = 0; page <= last_page; ++page) {
      WindowBlocks.PageStates[page] = platform::GetMem(kPageStateBytes);
    }
  }

  for (int page = last_page; page >= 0; --page) {
    SetWritePage(static_cast<std::uint8_t>(page));
    if (clear_screen) {
      ClearWindow();
    } else {
      base.CursorRow = 1;
      base.CursorColumn = 1;
      CurrentScreen.OutputPosition = 0;
    }
    base.Screen = CurrentScreen;
    WorkingPage.WindowTable[0] = base;
    if (page < WindowBlocks.ManagedPages) {
      PackedWriter(WindowBlocks.PageStates[page]).Page(WorkingPage);
    }
  }

  WindowBlocks.ViewTableTaken = false;
  if (!HeapHas(kViewTableBytes)) {
    RaiseWindowError(WindowError::NotEnoughHeap);
  } else {
    WindowBlocks.ViewTable = platform::GetMem(kViewTableBytes);
    WindowBlocks.ViewTableTaken = true;
    WindowRecord free_slot;
    free_slot.WindowId = kFreeViewSlotId;
    PackedWriter writer(WindowBlocks.ViewTable);
    for (std::uint8_t slot = 0; slot < kViewSlots; ++slot)
      writer.Record(free_slot);
  }
  WindowBlocks.VirtualRows = CurrentScreen.Rows;
  WindowBlocks.VirtualColumns = CurrentScreen.Columns;

  ExplodeDelay = Video.ProcessorClass >= 2 ? 18 : 12;
  ActivateWindow();
}

void SetWindowStyle(std::uint16_t style) {
  if ((style & StyleShadowLeft) && (style & StyleShadowRight)) {
    style = static_cast<std::uint16_t>(style & ~StyleShadowLeft);
  }
  if (style & StyleInner) {
    style = static_cast<std::uint16_t>(style & ~(StyleHidden | StyleVirtual));
  }
  WorkingPage.NextWindowStyle = style;
}

void OpenWindow(std::uint8_t top, std::uint8_t left, std::uint8_t height, std::uint8_t width,
                std::uint16_t text_attr, std::uint16_t frame_attr, std::uint8_t frame_style,
                std::uint8_t window_id) {
  if (WorkingPage.HiddenFloor - 1 == WorkingPage.TopWindow) {
    RaiseWindowError(WindowError::TooManyWindows);
    return;
  }
  StoreActiveWindow();

  WindowRecord& w = Current();
  const std::uint16_t style = WorkingPage.NextWindowStyle;
  std::uint16_t flags = static_cast<std::uint16_t>((w.Flags & kKindBits) | (style & ~kKindBits));
  if (!IsOnScreen(w) || (flags & StyleInner)) {
    flags = static_cast<std::uint16_t>((flags | StyleInner) &
                                       ~(StylePermanent | StyleHidden | StyleVirtual));
  } else if ((flags & StylePermanent) && (flags & StyleHidden)) {
    flags = static_cast<std::uint16_t>(flags & ~StyleHidden);
  }
  // Hidden and view windows are not built; such a window opens on the screen.
  flags = static_cast<std::uint16_t>(flags & ~(StyleHidden | StyleVirtual));
  const bool inner = (flags & StyleInner) != 0;
  const bool permanent = (flags & StylePermanent) != 0;

  const bool shadow = (style & (StyleShadowLeft | StyleShadowRight)) != 0;
  const std::uint32_t save_size = shadow ? (height + 1u) * (width + 2u) * 2u : height * width * 2u;

  if (top == 0)
    top = Centred(inner ? w.InnerHeight : CurrentScreen.Rows, height);
  if (left == 0)
    left = Centred(inner ? w.InnerWidth : CurrentScreen.Columns, width);

  if (!inner && !permanent && !HeapHas(save_size)) {
    RaiseWindowError(WindowError::NotEnoughHeap);
    return;
  }

  if (permanent) {
    if (WorkingPage.PermanentCount == WorkingPage.TopWindow) {
      ++WorkingPage.PermanentCount;
    } else {
      RaiseWindowError(WindowError::PermOutOfOrder);
    }
  }

  if (inner) {
    top = static_cast<std::uint8_t>(top + w.InnerTop - 1);
    left = static_cast<std::uint8_t>(left + w.InnerLeft - 1);
  } else {
    ++WorkingPage.TopWindow;
  }

  const ShadowSide side = ShadowOf(flags);
  w.SaveLeft = side == ShadowSide::Left ? static_cast<std::uint8_t>(left - 2) : left;
  w.SaveWidth = side == ShadowSide::None ? width : static_cast<std::uint8_t>(width + 2);
  w.SaveHeight = side == ShadowSide::None ? height : static_cast<std::uint8_t>(height + 1);
  w.SaveSize = static_cast<std::uint16_t>(save_size);

  w.TextAttr = text_attr;
  w.OpenTextAttr = text_attr;
  w.FrameAttr = frame_attr;
  w.TitleFrameStyle = frame_style;
  w.GivenFrameStyle = frame_style;

  w.CursorShape = WorkingPage.DefaultCursorShape;
  if (flags & StyleNoCursor)
    w.CursorShape = static_cast<std::uint16_t>(w.CursorShape | kCursorHidden);

  if (!inner) {
    w.WindowId = window_id;
    WorkingPage.ActiveWindow = WorkingPage.TopWindow;
  }
  w.FrameStyle = frame_style;
  w.Flags = flags;
  SetGeometry(w, top, left, height, width);

  SetOutputPos(w.InnerTop, w.InnerLeft);
  w.Screen = CurrentScreen;
  w.CursorRow = 1;
  w.CursorColumn = 1;

  w.SaveBuffer = {};
  if (!inner && !permanent) {
    w.SaveBuffer = platform::GetMem(w.SaveSize);
    SaveRect(w.Top, w.SaveLeft, w.SaveHeight, w.SaveWidth, w.SaveBuffer);
  }

  const FramePaint paint{w.FrameStyle, w.FrameAttr, w.TextAttr};
  if ((flags & StyleExplode) && IsOnScreen(w)) {
    Explode(w.Top, w.Left, w.Height, w.Width, paint);
  } else {
    DrawFrame(w.Top, w.Left, w.Height, w.Width, (flags & StyleNoClear) == 0, paint);
  }

  DrawShadow(w.Top, w.Left, w.Bottom, w.Right, w.Height, w.Width, side);
  if (!inner)
    WorkingPage.WindowTable[WorkingPage.TopWindow] = w;

  ActivateWindow();
}

void CloseWindow() {
  WindowRecord& w = Current();
  if (IsInner(w)) {
    LoadWindow(WorkingPage.TopWindow);
    ActivateWindow();
    return;
  }
  if (WorkingPage.TopWindow == 0) {
    RaiseWindowError(WindowError::NoWindowToRemove);
    ActivateWindow();
    return;
  }
  if (w.Flags & StylePermanent) {
    --WorkingPage.PermanentCount;
  } else {
    RestoreRect(w.Top, w.SaveLeft, w.SaveHeight, w.SaveWidth, w.SaveBuffer);
    platform::FreeMem(w.SaveBuffer, w.SaveSize);
  }
  --WorkingPage.TopWindow;
  LoadWindow(WorkingPage.TopWindow);
  ActivateWindow();
}

void StoreActiveWindow() {
  WindowRecord& w = Current();
  if (IsInner(w))
    return;
  if (IsOnScreen(w) && CursorOwner == WorkingPage.ActiveWindow) {
    w.CursorRow = static_cast<std::uint8_t>(CursorRow() - w.InnerTop + 1);
    w.CursorColumn = static_cast<std::uint8_t>(CursorColumn() - w.InnerLeft + 1);
    w.CursorShape = GetCursorShape();
  }
  w.Screen.OutputPosition = CurrentScreen.OutputPosition;
  WorkingPage.WindowTable[WorkingPage.ActiveWindow] = w;
}

void LoadWindow(std::uint16_t index) {
  WorkingPage.CurrentWindow = WorkingPage.WindowTable[index];
  WorkingPage.ActiveWindow = index;
  CurrentScreen = WorkingPage.CurrentWindow.Screen;
}

void ActivateWindow() {
  const WindowRecord& w = Current();
  platform::SetTextAttribute(static_cast<std::uint8_t>(w.TextAttr & 0xFF));
  if (!IsOnScreen(w))
    return;
  CursorOwner = WorkingPage.ActiveWindow;
  if (Video.WritePage == 0) {
    platform::SetConsoleWindow(w.InnerLeft, w.InnerTop, w.InnerRight, w.InnerBottom);
  }
  CurrentScreen.OutputPosition = w.Screen.OutputPosition;
  if (platform::PeekByte(platform::kBiosDataSegment, platform::kBiosActivePage) ==
      Video.WritePage) {
    SetCursorShape(w.CursorShape);
  }
  SetCursorPos(static_cast<std::uint8_t>(w.InnerTop + w.CursorRow - 1),
               static_cast<std::uint8_t>(w.InnerLeft + w.CursorColumn - 1));
}

}  // namespace toolkit
