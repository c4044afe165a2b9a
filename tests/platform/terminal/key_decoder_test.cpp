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
        // Shift and Ctrl alone leave the key as it is.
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
        // Esc alone, Esc then a letter (Alt).
        Case{"esc_alone", "\x1b", {C(27)}},
        Case{"alt_letters",
             "\x1bq\x1bP\x1b"
             "a\x1bL\x1bz\x1bM",
             {X(16), X(25), X(30), X(38), X(44), X(50)}},
        Case{"alt_o_after_silence", "\x1bO", {X(24)}},
        // Alt with any other key: the enhanced keyboard's Alt code, or nothing,
        // never Esc and then the key.
        Case{"alt_digit_row",
             "\x1b"
             "1\x1b"
             "5\x1b"
             "9\x1b"
             "0\x1b-\x1b=",
             {X(120), X(124), X(128), X(129), X(130), X(131)}},
        Case{"alt_backspace_enter_tab_esc",
             "\x1b\x7f\x1b\x08\x1b\r\x1b\t\x1b\x1b",
             {X(14), X(14), X(28), X(165), X(1)}},
        Case{"alt_punctuation",
             "\x1b]\x1b;\x1b'\x1b`\x1b\\\x1b,\x1b.\x1b/",
             {X(27), X(39), X(40), X(41), X(43), X(51), X(52), X(53)}},
        Case{"alt_bracket_after_silence", "\x1b[", {X(26)}},
        Case{"alt_space_is_a_blank", "\x1b ", {C(' ')}},
        Case{"alt_without_a_pc_code",
             "\x1b!\x1b?\x1b\x01\x1b\xc3\xa9\x1b\xe2\x82\xac"
             "a",
             {C('a')}},
        Case{"break_and_suspend_after_esc", "\x1b\x03\x1b\x1a", {C(3), C(26)}},
        // Alt as a modifier parameter (3 Alt, 4 Shift+Alt, 7 Ctrl+Alt, 9 Meta).
        Case{"alt_cursor_keys",
             "\x1b[1;3A\x1b[1;3B\x1b[1;3C\x1b[1;3D\x1b[1;3H\x1b[1;3F",
             {X(152), X(160), X(157), X(155), X(151), X(159)}},
        Case{"alt_editing_keys",
             "\x1b[2;3~\x1b[3;3~\x1b[5;3~\x1b[6;3~\x1b[1;3~\x1b[4;3~",
             {X(162), X(163), X(153), X(161), X(151), X(159)}},
        Case{"alt_function_keys",
             "\x1b[1;3P\x1b[1;3S\x1b[15;3~\x1b[21;3~\x1b[23;3~\x1b[24;3~\x1bO3Q",
             {X(104), X(107), X(108), X(113), X(139), X(140), X(105)}},
        Case{"alt_with_other_modifiers",
             "\x1b[1;4A\x1b[1;7B\x1b[1;9C\x1b[5;8~",
             {X(152), X(160), X(157), X(153)}},
        // Esc before a sequence (rxvt, tmux's Meta) is Alt with that key.
        Case{"esc_before_a_sequence",
             "\x1b\x1b[A\x1b\x1bOB\x1b\x1b[5~\x1b\x1b[[A",
             {X(152), X(160), X(153), X(104)}},
        Case{"alt_keypad",
             "\x1bO3M\x1bO3o\x1bO3j\x1bO3m\x1bO3k\x1bO3p",
             {X(166), X(164), X(55), X(74), X(78)}},
        Case{"alt_esc_then_a_key",
             "\x1b\x1b"
             "a\x1b\x1b\x1b",
             {X(1), C('a'), X(1), C(27)}},
        Case{"alt_shift_tab_has_no_code", "\x1b[1;3Z\x1b[Z", {X(15)}},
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
        Case{"alt_sequence_cut_by_control", "\x1b\x1b[1\r", {C(13)}},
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
  std::set<std::uint8_t> scan_codes = {
      1,   3,   14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27, 28, 30,
      31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  43,  44,  45,  46,  47, 48, 49,
      50,  51,  52,  53,  55,  74,  78,  71,  72,  73,  75,  77,  79,  80,  81,  82, 83, 133,
      134, 139, 140, 151, 152, 153, 155, 157, 159, 160, 161, 162, 163, 164, 165, 166};
  for (std::uint8_t scan = 59; scan <= 68; ++scan)
    scan_codes.insert(scan);  // F1-F10
  for (std::uint8_t scan = 104; scan <= 113; ++scan)
    scan_codes.insert(scan);  // Alt+F1-F10
  for (std::uint8_t scan = 120; scan <= 131; ++scan)
    scan_codes.insert(scan);  // the Alt digit row, - and =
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
