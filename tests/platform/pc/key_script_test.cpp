/*
 * Key scripts: the parser on a table of scripts and errors, a deterministic
 * randomized run over byte strings, and the script key source.
 */
#include "platform/pc/key_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/pc/keyboard.h"
#include "platform/pc/program_end.h"
#include "platform/text/cp437.h"

namespace platform {
namespace {

constexpr PcKey C(std::uint8_t code) {
  return PcKey{code, 0};
}
constexpr PcKey X(std::uint8_t scan) {
  return PcKey{0, scan};
}

struct ParseCase {
  const char* name;
  std::string script;
  std::vector<PcKey> keys;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyScriptParse : public testing::TestWithParam<ParseCase> {};

TEST_P(KeyScriptParse, GivesTheKeys) {
  const KeyScript parsed = ParseKeyScript(GetParam().script);
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, KeyScriptParse,
    testing::Values(
        ParseCase{"Empty", "", {}}, ParseCase{"Plain", "ab 1", {C('a'), C('b'), C(' '), C('1')}},
        ParseCase{"ControlKeys", "{Enter}{Esc}{Backspace}{Tab}", {C(13), C(27), C(8), C(9)}},
        ParseCase{"Arrows",
                  "{Up}{Down}{Left}{Right}",
                  {X(scan::kUp), X(scan::kDown), X(scan::kLeft), X(scan::kRight)}},
        ParseCase{"Movement",
                  "{Home}{End}{PgUp}{PgDn}{Ins}{Del}",
                  {X(71), X(79), X(73), X(81), X(82), X(83)}},
        ParseCase{"FunctionKeys", "{F1}{F10}{F11}{F12}", {X(59), X(68), X(133), X(134)}},
        ParseCase{"AnyCase", "{enter}{PGDN}{f5}{eSc}", {C(13), X(81), X(63), C(27)}},
        ParseCase{
            "DoubledBrace", "{{Enter}", {C('{'), C('E'), C('n'), C('t'), C('e'), C('r'), C('}')}},
        ParseCase{"LoneClosingBrace", "a}b", {C('a'), C('}'), C('b')}},
        ParseCase{"Cp437Letters", "\xC3\xA9\xC3\x9F\xE2\x95\x94", {C(0x82), C(0xE1), C(0xC9)}},
        ParseCase{"Mixed", "c:\\x{Enter}", {C('c'), C(':'), C('\\'), C('x'), C(13)}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(KeyScriptErrors, NameTheBadPart) {
  const struct {
    std::string script;
    std::string error;
  } cases[] = {
      {"ab{Foo}", "unknown key name {Foo} in --keys"},
      {"{}", "unknown key name {} in --keys"},
      {"{F13}", "unknown key name {F13} in --keys"},
      {"x{Enter", "unclosed brace {Enter in --keys"},
      {"{", "unclosed brace { in --keys"},
      {"ok\xE2\x82\xAC", "character \xE2\x82\xAC (U+20AC) is not in code page 437, in --keys"},
      {"a\xFF", "invalid UTF-8 at byte 2 in --keys"},
      {"\xC3", "invalid UTF-8 at byte 1 in --keys"},
      {"\xC0\xAF", "invalid UTF-8 at byte 1 in --keys"},      // overlong "/"
      {"\xED\xA0\x80", "invalid UTF-8 at byte 1 in --keys"},  // a surrogate
  };
  for (const auto& c : cases) {
    const KeyScript parsed = ParseKeyScript(c.script);
    EXPECT_EQ(parsed.error, c.error) << c.script;
    EXPECT_TRUE(parsed.keys.empty()) << c.script;
  }
}

// Writes keys back as a script: ASCII as itself, "{{" for "{", other
// characters as their UTF-8 glyphs, extended keys by name.
std::string KeysToScript(const std::vector<PcKey>& keys) {
  const std::pair<std::uint8_t, const char*> names[] = {
      {59, "F1"},   {60, "F2"},   {61, "F3"},   {62, "F4"},   {63, "F5"},    {64, "F6"},
      {65, "F7"},   {66, "F8"},   {67, "F9"},   {68, "F10"},  {133, "F11"},  {134, "F12"},
      {71, "Home"}, {72, "Up"},   {73, "PgUp"}, {75, "Left"}, {77, "Right"}, {79, "End"},
      {80, "Down"}, {81, "PgDn"}, {82, "Ins"},  {83, "Del"}};
  std::string script;
  for (const PcKey key : keys) {
    if (key.char_code == 0 && key.scan_code != 0) {
      for (const auto& [scan_code, name] : names)
        if (scan_code == key.scan_code)
          script += std::string("{") + name + "}";
    } else if (key.char_code == '{') {
      script += "{{";
    } else if (key.char_code < 0x80) {
      script += static_cast<char>(key.char_code);
    } else {
      AppendUtf8(script, Cp437ToUnicode(key.char_code));
    }
  }
  return script;
}

// Random byte strings, weighted towards braces, names and UTF-8 lead bytes,
// never crash; every script accepted gives keys a keyboard can deliver.
TEST(KeyScriptRandom, ByteStringsNeverCrashAndAcceptedScriptsGiveSensibleKeys) {
  std::mt19937 random(20261222);
  const std::string pieces[] = {"{",    "}",        "{{",   "Enter", "F1", "pgup", "{Tab}", "\xC3",
                                "\xA9", "\xE2\x95", "\x94", "a",     " ",  "\x80", "\xF0"};
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string script;
    const int parts = static_cast<int>(random() % 12);
    for (int i = 0; i < parts; ++i) {
      if (random() % 3 == 0)
        script += static_cast<char>(random() % 256);
      else
        script += pieces[random() % std::size(pieces)];
    }
    const KeyScript parsed = ParseKeyScript(script);
    if (!parsed.error.empty()) {
      EXPECT_TRUE(parsed.keys.empty());
      EXPECT_NE(parsed.error.find("in --keys"), std::string::npos) << parsed.error;
      continue;
    }
    ++accepted;
    EXPECT_LE(parsed.keys.size(), script.size());
    for (const PcKey key : parsed.keys) {
      // A character, or an extended key with a named key's scan code.
      if (key.char_code != 0) {
        EXPECT_EQ(key.scan_code, 0);
      } else if (key.scan_code != 0) {
        const bool named = (key.scan_code >= 59 && key.scan_code <= 68) ||
                           (key.scan_code >= 71 && key.scan_code <= 83) || key.scan_code == 133 ||
                           key.scan_code == 134;
        EXPECT_TRUE(named) << static_cast<int>(key.scan_code);
      }
    }
    EXPECT_EQ(ParseKeyScript(KeysToScript(parsed.keys)).keys, parsed.keys) << script;
    // Without braces and with only ASCII, each byte is its own key.
    if (script.find_first_of("{") == std::string::npos &&
        std::all_of(script.begin(), script.end(), [](char ch) { return ch >= 0; })) {
      ASSERT_EQ(parsed.keys.size(), script.size());
      for (std::size_t i = 0; i < script.size(); ++i)
        EXPECT_EQ(parsed.keys[i].char_code, static_cast<std::uint8_t>(script[i]));
    }
  }
  EXPECT_GT(accepted, 1000) << "the generator should reach the accepting paths";
}

TEST(ScriptKeySource, DeliversItsKeysThenFallsBack) {
  auto fallback = std::make_unique<ScriptKeySource>(std::vector<PcKey>{C('z')});
  ScriptKeySource source({C('a'), X(scan::kUp)}, std::move(fallback));
  EXPECT_EQ(source.NextKey(false), C('a'));
  EXPECT_EQ(source.NextKey(true), X(scan::kUp));
  EXPECT_EQ(source.KeysLeft(), 0u);
  EXPECT_EQ(source.NextKey(true), C('z'));
}

TEST(ScriptKeySource, WithoutFallbackALookFindsNothingAndAWaitEndsTheProgram) {
  ScriptKeySource source({C('a')});
  EXPECT_EQ(source.NextKey(true), C('a'));
  EXPECT_EQ(source.NextKey(false), std::nullopt);
  try {
    source.NextKey(true);
    ADD_FAILURE() << "the program did not end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 2);
    EXPECT_EQ(end.message, "key script ran out");
  }
}

}  // namespace
}  // namespace platform
