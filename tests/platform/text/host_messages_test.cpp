/*
 * Host messages: control bytes escaped wherever outside text is echoed, and
 * the "vorn: " prefix.
 */
#include "platform/text/host_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(HostMessages, ControlBytesAreEscaped) {
  struct Case {
    std::string text;
    const char* shown;
  };
  const Case cases[] = {
      {"plain text, C:\\UTIL and ~/music", "plain text, C:\\UTIL and ~/music"},
      // A printer name that would retitle the terminal.
      {"out\x1b]0;owned\x07.prn", "out\\x1b]0;owned\\x07.prn"},
      {std::string("a\0b\tc\rd\ne\x7f", 10), "a\\x00b\\x09c\\x0dd\\x0ae\\x7f"},
      // UTF-8 text stays; C1 controls (raw or in UTF-8) and broken UTF-8 do not.
      {"caf\xc3\xa9 \xe2\x95\x94 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x95\x94 \xf0\x9f\x98\x80"},
      {"\xc2\x9b"
       "31m \x9b"
       "31m",
       "\\xc2\\x9b31m \\x9b31m"},
      {"\xc3 \xe2\x95 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff",
       "\\xc3 \\xe2\\x95 \\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80 \\xff"},
      {"\xc2\xa0", "\xc2\xa0"},  // U+00A0 is a character, not a control
  };
  for (const Case& c : cases)
    EXPECT_EQ(EscapeControls(c.text), c.shown);
}

TEST(HostMessages, EveryMessageStartsWithTheProgramName) {
  EXPECT_EQ(HostMessage("key script ran out"), "vorn: key script ran out");
  EXPECT_EQ(HostMessage("vorn: printout written to /tmp/x\x1b[2J"),
            "vorn: printout written to /tmp/x\\x1b[2J");
  // A message of several lines: every line is one of VORN's.
  EXPECT_EQ(HostMessage("vorn: 2 directories were skipped\nvorn:   /srv/a\x1b: gone\nand more"),
            "vorn: 2 directories were skipped\nvorn:   /srv/a\\x1b: gone\nvorn: and more");
}

}  // namespace
}  // namespace platform
