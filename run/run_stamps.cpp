/*
 * The run stamps from the DOS date and time.
 */
#include "run/run_stamps.h"

#include "platform/dos/dos.h"
#include "toolkit/string_helpers.h"

namespace run {

using toolkit::CopyText;
using toolkit::IntToText;
using toolkit::ReplaceChar;

platform::BoundedString<10> MakeDateText() {
  const platform::DosDate date = platform::GetDate();
  platform::BoundedString<10> text = IntToText(date.month, 2) + "/" + IntToText(date.day, 2) + "/" +
                                     CopyText(IntToText(date.year, 4), 3, 2);
  ReplaceChar(text, ' ', '0', 1, 255);
  return text;
}

platform::BoundedString<8> MakeTimeText() {
  const platform::DosTime time = platform::GetTime();
  platform::BoundedString<8> text = IntToText(time.hour, 2) + ":" + IntToText(time.minute, 2);
  ReplaceChar(text, ' ', '0', 1, 255);
  return text;
}

}  // namespace run
