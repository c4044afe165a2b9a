/*
 * The run-again box. Each answer is one key code: for an extended key that
 * is the 0 that comes first, so its scan code stays for the next read.
 */
#include "run/run_again.h"

#include <cstdint>

#include "listing/floppy_heading.h"
#include "listing/listing_state.h"
#include "platform/pc/keyboard.h"
#include "toolkit/window_output.h"
#include "toolkit/window_stack.h"

namespace run {

namespace {

constexpr std::uint16_t kBoxStyle =
    toolkit::StyleShadowRight | toolkit::StyleExplode | toolkit::StyleNoCursor;

// Reads one key code and tells whether it is "y" in either case.
bool AnswerIsYes() {
  std::uint8_t code = platform::ReadKey();
  if (code >= 'a' && code <= 'z')
    code = static_cast<std::uint8_t>(code - 'a' + 'A');
  return code == 'Y';
}

}  // namespace

bool AskRunAgain() {
  toolkit::SetWindowStyle(kBoxStyle);
  toolkit::OpenWindow(5, 10, 5, 40, 0x3F, 0x3E, 3, 26);
  toolkit::WriteCentred(2, "Run VORN Again? [y,N]");
  bool again = false;
  if (AnswerIsYes()) {
    toolkit::ClearWindow();
    toolkit::WriteCentred(2, "Restart Page Numbers at 1? [y,N]");
    if (AnswerIsYes()) {
      // Page 1 starts on a sheet of its own.
      listing::EjectPageInProgress();
      listing::Listing.PageNumber = 1;
      listing::Listing.PrinterLine = 0;
    }
    again = true;
  }
  toolkit::CloseWindow();
  toolkit::SetWindowStyle(0);
  return again;
}

}  // namespace run
