/*
 * The primitive writers over CurrentScreen. Offsets are 16-bit byte offsets
 * from Buffer; stores go to Buffer's segment at Buffer.offset + offset,
 * wrapping within the segment as real-mode stores do. Without SnowCheck, a
 * run of cells that lies in one piece of the address space is written
 * straight into its host bytes. With SnowCheck on, each store waits for a
 * horizontal retrace on port 3DAh, and a read that finds the vertical
 * retrace lets the rest go at once.
 */
#include "toolkit/screen_surface.h"

#include <cstring>

#include "platform/pc/memory.h"
#include "platform/pc/screen_refresh.h"
#include "platform/pc/video_bios.h"
#include "toolkit/video_detection.h"

namespace toolkit {

ScreenDescriptor CurrentScreen;

namespace {

constexpr std::uint16_t kStatusPort = 0x3DA;
constexpr std::uint8_t kVerticalRetrace = 0x08;
constexpr std::uint8_t kDisplayInactive = 0x01;

// Cells a write may still have when the vertical retrace lets it store the rest at once.
constexpr std::size_t kBulkCellsWords = 144;
constexpr std::size_t kBulkCellsChars = 128;

constexpr std::uint32_t kSegmentBytes = 0x10000;

bool KeepsAttributes(std::uint16_t attr) {
  return (attr & kKeepAttributes) != 0;
}

std::uint16_t BufferOffset(std::uint16_t offset) {
  return static_cast<std::uint16_t>(CurrentScreen.Buffer.offset + offset);
}

void StoreCell(std::uint16_t offset, std::uint16_t attr, std::uint8_t ch) {
  const std::uint16_t at = BufferOffset(offset);
  if (KeepsAttributes(attr)) {
    platform::PokeByte(CurrentScreen.Buffer.segment, at, ch);
  } else {
    platform::PokeWord(CurrentScreen.Buffer.segment, at,
                       static_cast<std::uint16_t>((attr & 0xFF) << 8 | ch));
  }
}

// The host bytes of count cells from offset when they lie in one piece of
// the address space, wrapping neither at the segment's end nor at 1 MB;
// null otherwise.
std::uint8_t* CellRun(std::uint16_t offset, std::size_t count) {
  const std::uint16_t segment = CurrentScreen.Buffer.segment;
  const std::uint16_t first = BufferOffset(offset);
  const std::size_t bytes = count * 2;
  if (first + bytes > kSegmentBytes ||
      platform::Linear(segment, first) + bytes > platform::kMemoryBytes)
    return nullptr;
  return platform::HostPointer({first, segment}, bytes);
}

// Cells put together in a local block before they are copied out, so that
// the block is filled apart from the screen's bytes.
constexpr std::size_t kBlockCells = 8;

// Puts count characters into contiguous cells: character and attribute as
// one word per cell, or only the character bytes under bit 15.
void PutText(std::uint8_t* cells, std::uint16_t attr, const std::uint8_t* chars,
             std::size_t count) {
  if (KeepsAttributes(attr)) {
    for (std::size_t i = 0; i < count; ++i)
      cells[2 * i] = chars[i];
    return;
  }
  const auto attribute = static_cast<std::uint8_t>(attr & 0xFF);
  std::size_t i = 0;
  for (; i + kBlockCells <= count; i += kBlockCells) {
    std::uint8_t block[2 * kBlockCells];
    for (std::size_t k = 0; k < kBlockCells; ++k) {
      block[2 * k] = chars[i + k];
      block[2 * k + 1] = attribute;
    }
    std::memcpy(cells + 2 * i, block, sizeof block);
  }
  for (; i < count; ++i) {
    cells[2 * i] = chars[i];
    cells[2 * i + 1] = attribute;
  }
}

// Puts ch into count contiguous cells, as PutText does.
void PutFill(std::uint8_t* cells, std::uint16_t attr, std::uint8_t ch, std::size_t count) {
  if (KeepsAttributes(attr)) {
    for (std::size_t i = 0; i < count; ++i)
      cells[2 * i] = ch;
    return;
  }
  const auto attribute = static_cast<std::uint8_t>(attr & 0xFF);
  std::uint8_t block[2 * kBlockCells];
  for (std::size_t k = 0; k < kBlockCells; ++k) {
    block[2 * k] = ch;
    block[2 * k + 1] = attribute;
  }
  std::size_t i = 0;
  for (; i + kBlockCells <= count; i += kBlockCells)
    std::memcpy(cells + 2 * i, block, sizeof block);
  for (; i < count; ++i) {
    cells[2 * i] = ch;
    cells[2 * i + 1] = attribute;
  }
}

// Stores text from offset without waiting, in one run where the cells lie in
// one piece and cell by cell where they wrap; returns the offset after the
// last cell.
std::uint16_t StoreTextNow(std::uint16_t offset, std::uint16_t attr, const std::uint8_t* chars,
                           std::size_t count) {
  const auto end = static_cast<std::uint16_t>(offset + count * 2);
  if (std::uint8_t* cells = CellRun(offset, count)) {
    PutText(cells, attr, chars, count);
    return end;
  }
  for (std::size_t i = 0; i < count; ++i) {
    StoreCell(offset, attr, chars[i]);
    offset = static_cast<std::uint16_t>(offset + 2);
  }
  return end;
}

// Fills count cells from offset with ch without waiting, as StoreTextNow
// stores text.
std::uint16_t FillNow(std::uint16_t offset, std::size_t count, std::uint16_t attr,
                      std::uint8_t ch) {
  const auto end = static_cast<std::uint16_t>(offset + count * 2);
  if (std::uint8_t* cells = CellRun(offset, count)) {
    PutFill(cells, attr, ch, count);
    return end;
  }
  for (std::size_t i = 0; i < count; ++i) {
    StoreCell(offset, attr, ch);
    offset = static_cast<std::uint16_t>(offset + 2);
  }
  return end;
}

void CopyCell(platform::FarAddress from, platform::FarAddress to) {
  platform::PokeWord(to.segment, to.offset, platform::PeekWord(from.segment, from.offset));
}

// Waits, with interrupts already disabled, until a store will not cause
// snow; true when the wait ended in the vertical retrace.
bool WaitForRetrace() {
  std::uint8_t status = platform::InPort(kStatusPort);
  if (status & kVerticalRetrace)
    return true;
  while (status & kDisplayInactive) {
    status = platform::InPort(kStatusPort);
    if (status & kVerticalRetrace)
      return true;
  }
  while (!(status & kDisplayInactive))
    status = platform::InPort(kStatusPort);
  return false;
}

// Writes text from offset, cell by cell timed to the retrace when SnowCheck
// is on; returns the offset after the last cell.
std::uint16_t StoreText(std::uint16_t offset, std::uint16_t attr, std::string_view text) {
  const auto* chars = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t count = text.size();
  if (!CurrentScreen.SnowCheck)
    return StoreTextNow(offset, attr, chars, count);
  const std::size_t bulk_limit = KeepsAttributes(attr) ? kBulkCellsChars : kBulkCellsWords;
  for (std::size_t i = 0; i < count; ++i) {
    platform::DisableInterrupts();
    const bool vertical = WaitForRetrace();
    if (vertical && count - i <= bulk_limit) {
      // The rest fits in this vertical retrace: interrupts stay off until it is stored.
      offset = StoreTextNow(offset, attr, chars + i, count - i);
      platform::EnableInterrupts();
      return offset;
    }
    StoreCell(offset, attr, chars[i]);
    offset = static_cast<std::uint16_t>(offset + 2);
    platform::EnableInterrupts();
  }
  return offset;
}

// Fills one row of width cells from offset; returns the offset after it.
std::uint16_t FillRow(std::uint16_t offset, std::uint8_t width, std::uint16_t attr,
                      std::uint8_t ch) {
  if (!CurrentScreen.SnowCheck)
    return FillNow(offset, width, attr, ch);
  const bool chars_only = KeepsAttributes(attr);
  for (std::uint8_t i = 0; i < width; ++i) {
    platform::DisableInterrupts();
    if (WaitForRetrace() && !chars_only) {
      offset = FillNow(offset, static_cast<std::size_t>(width - i), attr, ch);
      platform::EnableInterrupts();
      return offset;
    }
    StoreCell(offset, attr, ch);
    offset = static_cast<std::uint16_t>(offset + 2);
    platform::EnableInterrupts();
  }
  return offset;
}

// Fills height rows of width cells from offset; OutputPosition ends after the last cell.
void FillFrom(std::uint16_t offset, std::uint8_t height, std::uint8_t width, std::uint16_t attr,
              std::uint8_t ch) {
  if (height == 0 || width == 0) {
    CurrentScreen.OutputPosition = offset;
    return;
  }
  const std::uint16_t stride = static_cast<std::uint16_t>(CurrentScreen.Columns * 2);
  for (std::uint8_t row = 0; row < height; ++row) {
    const std::uint16_t end = FillRow(offset, width, attr, ch);
    if (row + 1 == height) {
      CurrentScreen.OutputPosition = static_cast<std::uint16_t>(end & ~1u);
    }
    offset = static_cast<std::uint16_t>(offset + stride);
  }
  platform::NoteScreenWrite();
}

// Moves a rectangle between the screen and a contiguous buffer.
void MoveRect(std::uint8_t top, std::uint8_t left, std::uint8_t height, std::uint8_t width,
              platform::FarAddress buffer, bool to_screen) {
  if (height == 0 || width == 0)
    return;
  const std::uint16_t stride = static_cast<std::uint16_t>(CurrentScreen.Columns * 2);
  const std::uint16_t row_bytes = static_cast<std::uint16_t>(width * 2);
  std::uint16_t offset = CellOffset(top, left);
  for (std::uint8_t row = 0; row < height; ++row) {
    const platform::FarAddress screen{BufferOffset(offset), CurrentScreen.Buffer.segment};
    if (!CurrentScreen.SnowCheck) {
      if (to_screen) {
        platform::MoveMemory(buffer, screen, row_bytes);
      } else {
        platform::MoveMemory(screen, buffer, row_bytes);
      }
    } else {
      for (std::uint8_t cell = 0; cell < width; ++cell) {
        const platform::FarAddress on_screen{static_cast<std::uint16_t>(screen.offset + cell * 2),
                                             screen.segment};
        const platform::FarAddress in_buffer{static_cast<std::uint16_t>(buffer.offset + cell * 2),
                                             buffer.segment};
        platform::DisableInterrupts();
        WaitForRetrace();
        if (to_screen) {
          CopyCell(in_buffer, on_screen);
        } else {
          CopyCell(on_screen, in_buffer);
        }
        platform::EnableInterrupts();
      }
    }
    buffer.offset = static_cast<std::uint16_t>(buffer.offset + row_bytes);
    offset = static_cast<std::uint16_t>(offset + stride);
  }
}

}  // namespace

std::uint16_t CellOffset(std::uint8_t row, std::uint8_t column) {
  return static_cast<std::uint16_t>(((row - 1) * CurrentScreen.Columns + (column - 1)) * 2);
}

void WriteTextAt(std::uint8_t row, std::uint8_t column, std::uint16_t attr, std::string_view text) {
  CurrentScreen.OutputPosition = StoreText(CellOffset(row, column), attr, text);
  if (!text.empty())
    platform::NoteScreenWrite();
}

void WriteTextCentred(std::uint8_t row, std::uint8_t left, std::uint8_t right, std::uint16_t attr,
                      std::string_view text) {
  // An odd spare column goes to the right, by the truncating division. The
  // offset is taken from the signed column, so that a text wider than the
  // span starts left of it instead of wrapping round to column 255.
  const int first = (left + right + 1 - static_cast<int>(text.size())) / 2;
  const int cell = (row - 1) * CurrentScreen.Columns + (first - 1);
  CurrentScreen.OutputPosition = StoreText(static_cast<std::uint16_t>(cell * 2), attr, text);
  if (!text.empty())
    platform::NoteScreenWrite();
}

void WriteTextHere(std::uint16_t attr, std::string_view text) {
  CurrentScreen.OutputPosition = StoreText(CurrentScreen.OutputPosition, attr, text);
  if (!text.empty())
    platform::NoteScreenWrite();
}

void FillRect(std::uint8_t top, std::uint8_t left, std::uint8_t height, std::uint8_t width,
              std::uint16_t attr, std::uint8_t ch) {
  FillFrom(CellOffset(top, left), height, width, attr, ch);
}

void FillHere(std::uint8_t height, std::uint8_t width, std::uint16_t attr, std::uint8_t ch) {
  FillFrom(CurrentScreen.OutputPosition, height, width, attr, ch);
}

void SaveRect(std::uint8_t top, std::uint8_t left, std::uint8_t height, std::uint8_t width,
              platform::FarAddress dest) {
  MoveRect(top, left, height, width, dest, false);
}

void RestoreRect(std::uint8_t top, std::uint8_t left, std::uint8_t height, std::uint8_t width,
                 platform::FarAddress source) {
  MoveRect(top, left, height, width, source, true);
  if (height != 0 && width != 0)
    platform::NoteScreenWrite();
}

void SetOutputPos(std::uint8_t row, std::uint8_t column) {
  CurrentScreen.OutputPosition = CellOffset(row, column);
}

void SetWritePage(std::uint8_t page) {
  if (page > Video.LastPage)
    return;
  Video.WritePage = page;
  const std::uint16_t page_bytes =
      platform::PeekWord(platform::kBiosDataSegment, platform::kBiosPageLength);
  CurrentScreen.Buffer.segment =
      static_cast<std::uint16_t>(Video.PageZeroSegment + page * (page_bytes / 16));
}

void ShowPage(std::uint8_t page) {
  if (page > Video.LastPage)
    return;
  platform::Registers regs;
  regs.ax = platform::MakeWord(0x05, page);
  platform::Int10(regs);
}

void SetCursorPos(std::uint8_t row, std::uint8_t column) {
  platform::Registers regs;
  regs.ax = platform::MakeWord(0x02, 0);
  regs.bx = platform::MakeWord(Video.WritePage, 0);
  regs.dx =
      platform::MakeWord(static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(column - 1));
  platform::Int10(regs);
}

std::uint8_t CursorRow() {
  const std::uint16_t position = platform::PeekWord(
      platform::kBiosDataSegment,
      static_cast<std::uint16_t>(platform::kBiosCursorPositions + 2 * Video.WritePage));
  return static_cast<std::uint8_t>(platform::High(position) + 1);
}

std::uint8_t CursorColumn() {
  const std::uint16_t position = platform::PeekWord(
      platform::kBiosDataSegment,
      static_cast<std::uint16_t>(platform::kBiosCursorPositions + 2 * Video.WritePage));
  return static_cast<std::uint8_t>(platform::Low(position) + 1);
}

std::uint16_t GetCursorShape() {
  return platform::PeekWord(platform::kBiosDataSegment, platform::kBiosCursorType);
}

void SetCursorShape(std::uint16_t shape) {
  platform::Registers regs;
  regs.ax = platform::MakeWord(0x01, 0);
  regs.cx = shape;
  platform::Int10(regs);
}

void SetCursorMode(std::uint16_t mode) {
  const std::uint16_t shape = static_cast<std::uint16_t>(
      (GetCursorShape() & ~kCursorVisibilityBits) | (mode & kCursorVisibilityBits));
  SetCursorShape(shape);
}

}  // namespace toolkit
