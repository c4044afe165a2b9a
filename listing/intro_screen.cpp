/*
 * The intro screen's stored image and the routine that shows it. The image is
 * built at compile time from the 25 rows below, written with the glyphs a PC
 * shows, and from the attribute rules: bright white on blue for rows 1-23,
 * bright white on black for the contact box's frame and for rows 24 and 25.
 */
#include "listing/intro_screen.h"

#include <cstring>
#include <string_view>

#include "platform/pc/keyboard.h"
#include "platform/pc/memory.h"
#include "platform/pc/screen_refresh.h"
#include "platform/pc/video_bios.h"
#include "toolkit/video_detection.h"

namespace listing {

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// The screen as it looks, one text per row; every row holds exactly 80 glyphs.
constexpr std::u8string_view kIntroRows[kRows] = {
    u8"                                                                                ",
    u8" ╔═══════════════════════════════════════════════════════════════════════════╗  ",
    u8" ║ █▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒««-             Vornakel              -»»▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒█ ║  ",
    u8" ║ █ ───────────────────────────────────────────────────────────────────── █ ║  ",
    u8" ║ █ │ ▌────────────────────────────────────────────────────────────── ▌ │ █ ║  ",
    u8" ║ █ │ ▌  This program was written so that I could obtain a complete   ▌ │ █ ║  ",
    u8" ║ █ │ ▌  listing  of what was stored on any floppy or hard  disk.     ▌ │ █ ║  ",
    u8" ║ █ │ ▌  The output of the listing indicates which files belong  to   ▌ │ █ ║  ",
    u8" ║ █ │ ▌  which subdirectories.  This program is now sized to handle   ▌ │ █ ║  ",
    u8" ║ █ │ ▌  512  subdirectories. If you  have  any  problems/questions   ▌ │ █ ║  ",
    u8" ║ █ │ ▌  concerning this program please forward  them to me so that   ▌ │ █ ║  ",
    u8" ║ █ │ ▌  I can make any necessary changes/additions.                  ▌ │ █ ║  ",
    u8" ║ █ │ ▌                  ┌──────────────────────────┐                 ▌ │ █ ║  ",
    u8" ║ █ │ ▌                  │  Comments, problems and  │                 ▌ │ █ ║  ",
    u8" ║ █ │ ▌                  │  questions about VORN:   │                 ▌ │ █ ║  ",
    u8" ║ █ │ ▌                  │  please pass them on to  │                 ▌ │ █ ║  ",
    u8" ║ █ │ ▌                  │         QAX/JOV          │                 ▌ │ █ ║  ",
    u8" ║ █ │ ▌                  └──────────────────────────┘                 ▌ │ █ ║  ",
    u8" ║ █ │ ▌▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒                          ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒ ▌ │ █ ║  ",
    u8" ║ █ │ ▌▒┌─ Version 5.0 ─┐▒                          ▒ Apr  30, 1990 ▒ ▌ │ █ ║  ",
    u8" ║ █ ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄ █ ║  ",
    u8" ║ █ Φ░░░░░░░░░░░░░░░░░░░░Φ   VORN Disk Catalogue    Φ░░░░░░░░░░░░░░░░░░░Φ █ ║  ",
    u8" ╚═══════════════════════════════════════════════════════════════════════════╝  ",
    u8"                                                                                ",
    u8"                            Press any key to continue                           ",
};

constexpr std::uint8_t kPanelAttr = 0x1F;  // bright white on blue
constexpr std::uint8_t kPlainAttr = 0x0F;  // bright white on black

// The contact box, whose frame stands out from the blue panel.
constexpr int kBoxTop = 13, kBoxBottom = 18, kBoxLeft = 27, kBoxRight = 54;

struct Glyph {
  char32_t code_point;
  std::uint8_t cp437;
};

// The code page 437 bytes of the non-ASCII glyphs the rows use.
constexpr Glyph kGlyphs[] = {
    {U'╔', 0xC9}, {U'═', 0xCD}, {U'╗', 0xBB}, {U'║', 0xBA}, {U'╚', 0xC8},
    {U'╝', 0xBC}, {U'█', 0xDB}, {U'▒', 0xB1}, {U'«', 0xAE}, {U'»', 0xAF},
    {U'─', 0xC4}, {U'│', 0xB3}, {U'▌', 0xDD}, {U'┌', 0xDA}, {U'┐', 0xBF},
    {U'└', 0xC0}, {U'┘', 0xD9}, {U'▄', 0xDC}, {U'Φ', 0xE8}, {U'░', 0xB0},
};

constexpr std::uint8_t GlyphByte(char32_t code_point) {
  if (code_point < 0x80)
    return static_cast<std::uint8_t>(code_point);
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.code_point == code_point)
      return glyph.cp437;
  }
  throw "a glyph of the intro rows has no entry in kGlyphs";
}

constexpr bool IsBoxFrame(int row, int column) {
  if (row < kBoxTop || row > kBoxBottom || column < kBoxLeft || column > kBoxRight)
    return false;
  return row == kBoxTop || row == kBoxBottom || column == kBoxLeft || column == kBoxRight;
}

constexpr std::uint8_t CellAttr(int row, int column) {
  if (row >= 24 || IsBoxFrame(row, column))
    return kPlainAttr;
  return kPanelAttr;
}

constexpr std::array<std::uint8_t, kIntroScreenBytes> BuildIntroScreen() {
  std::array<std::uint8_t, kIntroScreenBytes> image{};
  for (int row = 1; row <= kRows; ++row) {
    const std::u8string_view text = kIntroRows[row - 1];
    std::size_t at = 0;
    int column = 0;
    while (at < text.size()) {
      // Decodes one UTF-8 sequence; the rows use one- to three-byte glyphs only.
      const char32_t lead = text[at];
      char32_t code_point = lead;
      std::size_t length = 1;
      if (lead >= 0xE0) {
        code_point = lead & 0x0F;
        length = 3;
      } else if (lead >= 0xC0) {
        code_point = lead & 0x1F;
        length = 2;
      }
      for (std::size_t k = 1; k < length; ++k)
        code_point = (code_point << 6) | (text[at + k] & 0x3F);
      at += length;
      ++column;
      if (column > kColumns)
        throw "an intro row is longer than 80 glyphs";
      const std::size_t cell = static_cast<std::size_t>((row - 1) * kColumns + (column - 1)) * 2;
      image[cell] = GlyphByte(code_point);
      image[cell + 1] = CellAttr(row, column);
    }
    if (column != kColumns)
      throw "an intro row is shorter than 80 glyphs";
  }
  return image;
}

}  // namespace

constexpr std::array<std::uint8_t, kIntroScreenBytes> IntroScreen = BuildIntroScreen();

void ShowIntroScreen() {
  const std::uint16_t port =
      platform::PeekWord(platform::kBiosDataSegment, platform::kBiosControllerPort);
  std::uint16_t segment =
      port == 0x3D4 ? platform::kColourVideoSegment : platform::kMonoVideoSegment;
  // Under a multitasker that shows its shadow buffer, an image in video
  // memory itself would never be seen: it goes where the toolkit writes.
  if (toolkit::Video.ShadowBufferInUse)
    segment = toolkit::Video.PageZeroSegment;
  std::memcpy(platform::HostPointer({0, segment}, kIntroScreenBytes), IntroScreen.data(),
              kIntroScreenBytes);
  platform::NoteScreenWrite();

  platform::Registers regs;
  regs.ax = platform::MakeWord(0x02, 0);
  regs.bx = 0;                           // page 0, where the image went
  regs.dx = platform::MakeWord(20, 43);  // row 21, column 44 counted from 1
  platform::Int10(regs);

  // An extended key is read whole, so that its scan code does not reach the options screen.
  if (platform::ReadKey() == 0)
    platform::ReadKey();
}

}  // namespace listing
