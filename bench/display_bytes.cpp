/*
 * display_bytes: how many bytes the terminal display sends. It drives the
 * terminal back-end on a pseudo-terminal, an xterm-256color of 80 x 25 (the
 * display asks the terminal for its size), and counts
 * what one refresh writes when a full listing page (38 entries, two columns
 * of 19 lines in the framed white-on-blue listing window) replaces another,
 * and when an unchanged screen is refreshed. Aims: at most 3 KB, and 0.
 * Exit status 1 when an aim is missed.
 */
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "listing/listing_line.h"
#include "platform/machine/machine.h"
#include "platform/pc/memory.h"
#include "platform/terminal/terminal_display.h"

namespace {

using platform::PokeByte;
using platform::PokeWord;

constexpr std::uint8_t kListingAttr = 0x1F;
constexpr std::size_t kPageBytesAim = 3 * 1024;

int pty_master_fd = -1;

// Bytes the display has written since the last call.
std::size_t DrainTerminal() {
  std::size_t total = 0;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(pty_master_fd, buffer, sizeof buffer);
    if (count <= 0)
      return total;
    total += static_cast<std::size_t>(count);
  }
}

void PutCell(int row, int column, std::uint8_t ch, std::uint8_t attr) {
  PokeWord(platform::kColourVideoSegment,
           static_cast<std::uint16_t>(((row - 1) * 80 + column - 1) * 2),
           static_cast<std::uint16_t>(attr << 8 | ch));
}

void PutText(int row, int column, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    PutCell(row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), kListingAttr);
  }
}

// The colour text screen the BIOS would have set up, with the cursor hidden
// as it is during a walk.
void SetUpTextScreen() {
  PokeByte(platform::kBiosDataSegment, platform::kBiosVideoMode, 3);
  PokeWord(platform::kBiosDataSegment, platform::kBiosColumns, 80);
  PokeWord(platform::kBiosDataSegment, platform::kBiosPageLength, 4096);
  PokeByte(platform::kBiosDataSegment, platform::kBiosRowsMinusOne, 24);
  PokeByte(platform::kBiosDataSegment, platform::kBiosActivePage, 0);
  PokeWord(platform::kBiosDataSegment, platform::kBiosCursorType, 0x2607);
}

// The listing window: a double frame round a blank interior, as ClearWindow leaves it.
void DrawListingWindow(std::string_view title) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool top = row == 1, bottom = row == 25, left = column == 1, right = column == 80;
      std::uint8_t ch = ' ';
      if ((top || bottom) && (left || right)) {
        ch = top ? (left ? 0xC9 : 0xBB) : (left ? 0xC8 : 0xBC);
      } else if (top || bottom) {
        ch = 0xCD;
      } else if (left || right) {
        ch = 0xBA;
      }
      PutCell(row, column, ch, kListingAttr);
    }
  }
  PutText(1, 3, title);
}

// One page of 38 listing lines, the way the screen listing lays them out.
void DrawListingPage(int first_entry) {
  for (int i = 0; i < 38; ++i) {
    const int entry_number = first_entry + i;
    platform::FoundEntry entry;
    entry.Attr = entry_number % 7 == 0 ? platform::kAttrDirectory : platform::kAttrArchive;
    entry.Size = entry_number * 7919 % 2000000;
    // 1991-03-07 09:05 plus a few days and minutes per entry.
    const std::uint32_t date = ((1991 - 1980) << 9) | (3 << 5) | (1 + entry_number % 28);
    const std::uint32_t time = (9 << 11) | ((entry_number % 60) << 5);
    entry.Time = date << 16 | time;
    char name[32];
    std::snprintf(name, sizeof name, "FILE%04d.%03d", entry_number, entry_number % 1000);
    entry.Name = name;
    const std::string line(listing::FormatListingLine(entry).View().substr(0, 36));
    const int row = 3 + i % 19;
    const int column = i < 19 ? 3 : 42;
    PutText(row, column, line);
  }
}

}  // namespace

int main() {
  setenv("TERM", "xterm-256color", 1);

  int slave_fd = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&pty_master_fd, &slave_fd, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 2;
  }
  fcntl(pty_master_fd, F_SETFL, O_NONBLOCK);
  std::FILE* out = fdopen(slave_fd, "w");
  std::FILE* in = fdopen(dup(slave_fd), "r");

  platform::ResetMachine({});
  SetUpTextScreen();
  platform::TerminalDisplay display(out, in);
  std::string error;
  if (!display.TryStart(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const std::size_t start_bytes = DrainTerminal();

  DrawListingWindow("[ C:\\UTIL ]");
  DrawListingPage(1);
  display.Refresh();
  const std::size_t first_page_bytes = DrainTerminal();

  DrawListingWindow("[ C:\\UTIL ]");
  DrawListingPage(39);
  display.Refresh();
  const std::size_t next_page_bytes = DrainTerminal();

  display.Refresh();
  const std::size_t repaint_bytes = DrainTerminal();

  display.Stop(false);
  DrainTerminal();

  std::printf("display_bytes (xterm-256color, 80 x 25)\n");
  std::printf("  taking the terminal:                 %6zu bytes\n", start_bytes);
  std::printf("  first listing page:                  %6zu bytes\n", first_page_bytes);
  std::printf("  next page of 38 entries:             %6zu bytes (aim: at most %zu)\n",
              next_page_bytes, kPageBytesAim);
  std::printf("  repaint of an unchanged screen:      %6zu bytes (aim: 0)\n", repaint_bytes);
  const bool met = next_page_bytes <= kPageBytesAim && repaint_bytes == 0;
  std::printf("  %s\n", met ? "aims met" : "AIM MISSED");
  return met ? 0 : 1;
}
