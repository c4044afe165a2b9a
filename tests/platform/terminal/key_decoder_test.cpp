/*
 * The terminal key decoder: a table of sequences (whole and byte by byte),
 * Esc and the timeout, garbage and random bytes.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr PcKey C(std::uint8_t code) {
  return PcKey{code, 0};
}
constexpr PcKey X(std::uint8_t scan) {
  return PcKey{0, scan};
}

// Decodes bytes in one go and then after silence, the way the key source does.
std::vector<PcKey> Decode(std::string_view bytes, bool then_timeout = true) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  decoder.Feed(bytes, keys);
  if (then_timeout)
    decoder.Timeout(keys);
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<PcKey> keys;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class KeyDecoderTable : public testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, WholeAndByteByByte) {
  const Case& c = GetParam();
  EXPECT_EQ(Decode(c.bytes), c.keys);

  // Split anywhere, a sequence decodes the same as long as no silence falls inside it.
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  for (char ch : c.bytes)
    decoder.Feed(static_cast<std::uint8_t>(ch), keys);
  decoder.Timeout(keys);
  EXPECT_EQ(keys, c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoderTable,
    testing::Values(
        // Cursor keys in normal (CSI) and application (SS3) mode, with modifiers.
        Case{"csi_arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {X(72), X(80), X(77), X(75)}},
        Case{"ss3_arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {X(72), X(80), X(77), X(75)}},
        Case{"modified_arrows", "\x1b[1;5A\x1b[1;2D", {X(72), X(75)}},
        Case{"home_end",
             "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
             {X(71), X(79), X(71), X(79), X(71), X(79), X(71), X(79)}},
        Case{"editing_keys",
             "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;5~",
             {X(82), X(83), X(73), X(81), X(83)}},
        Case{"f1_f4_ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {X(59), X(60), X(61), X(62)}},
        Case{"f1_f4_modified", "\x1b[1;2P\x1bO5S", {X(59), X(62)}},
        Case{"f1_f12_vt220",
             "\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
             {X(59), X(63), X(64), X(68), X(133), X(134)}},
        Case{"f1_f5_linux", "\x1b[[A\x1b[[E", {X(59), X(63)}},
        // Plain bytes.
        Case{"enter_cr_ctrl_j_lf", "\r\n", {C(13), C(10)}},
        Case{"backspace_del_bs", "\x7f\x08", {C(8), C(8)}},
        Case{"tab_and_ctrl", std::string("\t\x01\x03\x1a", 4), {C(9), C(1), C(3), C(26)}},
        Case{"printable", "aZ 9~", {C('a'), C('Z'), C(' '), C('9'), C('~')}},
        // Esc alone, Esc then a letter (Alt), Esc Esc.
        Case{"esc_alone", "\x1b", {C(27)}},
        Case{"alt_letters",
             "\x1bq\x1bP\x1b"
             "a\x1bL\x1bz\x1bM",
             {X(16), X(25), X(30), X(38), X(44), X(50)}},
        Case{"alt_o_after_silence", "\x1bO", {X(24)}}, Case{"esc_esc", "\x1b\x1b", {C(27), C(27)}},
        Case{"esc_then_digit",
             "\x1b"
             "5",
             {C(27), C('5')}},
        Case{"esc_bracket_alone", "\x1b[", {C(27), C('[')}},
        // UTF-8 to code page 437; characters it lacks are dropped.
        Case{"utf8_latin", "\xc3\xa9\xc3\x87", {C(0x82), C(0x80)}},
        Case{"utf8_box_and_glyphs",
             "\xe2\x95\x94\xe2\x96\x88\xe2\x98\xba\xe2\x8c\x82",
             {C(0xC9), C(0xDB), C(0x01), C(0x7F)}},
        Case{"utf8_not_in_437",
             "\xe2\x82\xac"
             "a\xf0\x9f\x98\x80",
             {C('a')}},
        // Garbage never yields a key of its own and never swallows the next key.
        Case{"stray_continuation",
             "\x80\xbf"
             "a",
             {C('a')}},
        Case{"overlong_and_invalid",
             "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xff"
             "b",
             {C('b')}},
        Case{"cut_utf8",
             "\xe2\x95"
             "c",
             {C('c')}},
        Case{"unknown_sequences",
             "\x1b[99~\x1b[E\x1b[?1;2c\x1b[2 q\x1bOz"
             "d",
             {C('d')}},
        // A number too big for any key is no key, however it would wrap.
        Case{"huge_tilde_numbers",
             "\x1b[4294967298~\x1b[18446744073709551619~"
             "f",
             {C('f')}},
        Case{"overlong_parameters",
             "\x1b[11111111111111111111111111~"
             "e",
             {C('e')}},
        Case{"sequence_cut_by_esc", "\x1b[1;\x1b[A", {X(72)}},
        Case{"sequence_cut_by_control", "\x1b[1\r", {C(13)}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(KeyDecoder, EscWaitsForTheTimeout) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  decoder.Feed(0x1B, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Timeout(keys);
  EXPECT_EQ(keys, std::vector<PcKey>{C(27)});
  EXPECT_FALSE(decoder.Pending());

  // After the timeout a following [A is typed text, not a cursor key.
  keys.clear();
  decoder.Feed("[A", keys);
  EXPECT_EQ(keys, (std::vector<PcKey>{C('['), C('A')}));
}

TEST(KeyDecoder, SilenceInsideASequenceDropsIt) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  decoder.Feed("\x1b[1", keys);
  decoder.Timeout(keys);
  decoder.Feed("5~x", keys);
  EXPECT_EQ(keys, (std::vector<PcKey>{C('5'), C('~'), C('x')}));
}

TEST(KeyDecoder, TimeoutWithNothingPendingDoesNothing) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  decoder.Timeout(keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_FALSE(decoder.Pending());
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Random byte strings, heavy in ESC, [, O, digits and UTF-8 lead bytes:
// every key that comes out is a real PC key, and after the silence the
// decoder is back at rest, so the next typed letter comes through.
TEST(KeyDecoder, RandomBytesGiveOnlyRealKeys) {
  const std::set<std::uint8_t> scan_codes = {3,  15, 16, 17, 18, 19, 20, 21, 22, 23,  24, 25, 30,
                                             31, 32, 33, 34, 35, 36, 37, 38, 44, 45,  46, 47, 48,
                                             49, 50, 59, 60, 61, 62, 63, 64, 65, 66,  67, 68, 71,
                                             72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};
  const std::uint8_t favourites[] = {0x1B, '[', 'O', '1', ';', '~', 'A', 0xC3, 0xE2, 0x95, 0x80};
  std::mt19937 random(20261222);
  for (int round = 0; round < 2000; ++round) {
    KeyDecoder decoder;
    std::vector<PcKey> keys;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) {
      const std::uint8_t byte = random() % 2 ? favourites[random() % std::size(favourites)]
                                             : static_cast<std::uint8_t>(random());
      decoder.Feed(byte, keys);
      if (random() % 8 == 0)
        decoder.Timeout(keys);
    }
    decoder.Timeout(keys);
    EXPECT_FALSE(decoder.Pending());
    for (const PcKey& key : keys) {
      if (key.char_code == 0) {
        EXPECT_TRUE(scan_codes.count(key.scan_code)) << "scan code " << int(key.scan_code);
      } else {
        EXPECT_EQ(key.scan_code, 0);
      }
    }
    keys.clear();
    decoder.Feed('Z', keys);
    EXPECT_EQ(keys, std::vector<PcKey>{C('Z')});
  }
}

}  // namespace
}  // namespace platform
