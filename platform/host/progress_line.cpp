/*
 * The progress line: a carriage return, the text and an erase to the end of
 * the line, written straight to standard error.
 */
#include "platform/host/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "platform/machine/machine.h"
#include "platform/process/host_file_writes.h"
#include "platform/text/host_messages.h"

namespace platform {

namespace {

constexpr std::size_t kDefaultColumns = 80;

bool shown = false;

bool ProgressWanted() {
  return machine.config.display == DisplayKind::None && isatty(STDERR_FILENO) == 1;
}

std::size_t TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return kDefaultColumns;
}

// text cut to at most columns characters (UTF-8 sequences kept whole).
std::string CutToColumns(const std::string& text, std::size_t columns) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_character && ++characters > columns)
      return text.substr(0, i);
  }
  return text;
}

}  // namespace

void ShowProgressLine(std::string_view text) {
  if (!ProgressWanted())
    return;
  // One column is left free, so the cursor never wraps to the next line.
  const std::size_t columns = TerminalColumns();
  std::string line = "\r";
  line += CutToColumns(EscapeControls(text), columns > 1 ? columns - 1 : 1);
  line += "\x1b[K";
  WriteAll(STDERR_FILENO, line);
  shown = true;
}

void ClearProgressLine() {
  if (!shown)
    return;
  WriteAll(STDERR_FILENO, "\r\x1b[K");
  shown = false;
}

}  // namespace platform
