// The terminal key decoder: sequences of the common terminals to BIOS keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/bios_key_names.h"
#include "platform/console/key_decoder.h"

namespace {

// Hands byte strings to key_decode and checks its return code, the count of bytes used and the
// resulting 16-bit key. Three parameterized suites share that one function: the first gives it
// whole sequences and their prefixes, the second makes a single call on a mixed stream, and the
// third steps through a stream until it is used up. Each suite pairs a table of named rows with
// one test body, so a new sequence normally needs just a new row. The calls share no state,
// because key and used are fresh locals in each test.
struct KeyCase {
  const char *name;
  std::string bytes;
  // For the letter a this is 0x1E61: scan code 0x1E in the high byte, ASCII 0x61 in the low byte.
  uint16_t key;  // scan << 8 | ASCII
};

class KeyDecodeTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecodeTest, WholeSequenceIsOneKey) {
  const KeyCase &c = GetParam();
  uint16_t key = 0;
  size_t used = 0;
  const auto *bytes = reinterpret_cast<const uint8_t *>(c.bytes.data());
  // The third argument says that no more bytes will follow. A lone ESC becomes Escape here because
  // of it; without it the same byte gives KEY_NEED_MORE.
  ASSERT_EQ(key_decode(bytes, c.bytes.size(), true, &key, &used), KEY_DECODED);
  EXPECT_EQ(used, c.bytes.size());
  EXPECT_EQ(key, c.key) << std::hex << key;
  // A one-byte row has no proper prefix. For a row such as ctrl_left, six bytes long, the loop
  // tries lengths 1 to 5.
  if (c.bytes.size() > 1) {
    // Without the time-out every proper prefix of a sequence waits for more.
    for (size_t n = 1; n < c.bytes.size(); ++n) {
      EXPECT_EQ(key_decode(bytes, n, false, &key, &used), KEY_NEED_MORE) << "prefix " << n;
    }
  }
}

// Letters after an ESC are split into a literal of their own where they are also hex digits:
// "\x1bc" would be read as one escape, while "\x1bh" ends by itself. In the rows with a semicolon
// the number after it is the modifier, 2 for Shift, 3 for Alt and 5 for Ctrl, so "\x1b[1;2P" is
// Shift+F1. Several byte forms may lead to one key: DEL and BS both give 0x0E08, and Alt gives the
// same word for d and D.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecodeTest,
    ::testing::Values(
        KeyCase{"letter", "a", 0x1E61}, KeyCase{"capital", "Q", 0x1051},
        KeyCase{"digit", "7", 0x0837}, KeyCase{"space", " ", 0x3920},
        KeyCase{"enter", "\r", 0x1C0D}, KeyCase{"ctrl_enter", "\n", 0x1C0A},
        KeyCase{"backspace_del", "\x7f", 0x0E08}, KeyCase{"backspace_bs", "\b", 0x0E08},
        KeyCase{"tab", "\t", 0x0F09}, KeyCase{"ctrl_c", "\x03", 0x2E03},
        KeyCase{"escape", "\x1b", 0x011B},
        // xterm
        KeyCase{"xterm_f1", "\x1bOP", bios_extended_word(KEY_F1)},
        KeyCase{"xterm_f4", "\x1bOS", bios_extended_word(KEY_F4)},
        KeyCase{"xterm_f5", "\x1b[15~", bios_extended_word(KEY_F5)},
        KeyCase{"xterm_f6", "\x1b[17~", bios_extended_word(KEY_F6)},
        KeyCase{"xterm_f9", "\x1b[20~", bios_extended_word(KEY_F9)},
        KeyCase{"xterm_f10", "\x1b[21~", bios_extended_word(KEY_F10)},
        KeyCase{"xterm_f12", "\x1b[24~", bios_extended_word(KEY_F12)},
        KeyCase{"xterm_home", "\x1b[H", bios_extended_word(KEY_HOME)},
        KeyCase{"xterm_home_app", "\x1bOH", bios_extended_word(KEY_HOME)},
        KeyCase{"xterm_end", "\x1b[F", bios_extended_word(KEY_END)},
        KeyCase{"up", "\x1b[A", bios_extended_word(KEY_UP)},
        KeyCase{"down", "\x1b[B", bios_extended_word(KEY_DOWN)},
        KeyCase{"right", "\x1b[C", bios_extended_word(KEY_RIGHT)},
        KeyCase{"left", "\x1b[D", bios_extended_word(KEY_LEFT)},
        KeyCase{"up_app", "\x1bOA", bios_extended_word(KEY_UP)},
        KeyCase{"shift_f1", "\x1b[1;2P", 0x5400}, KeyCase{"ctrl_f6", "\x1b[17;5~", 0x6300},
        KeyCase{"alt_f10", "\x1b[21;3~", 0x7100}, KeyCase{"ctrl_left", "\x1b[1;5D", 0x7300},
        KeyCase{"ctrl_home", "\x1b[1;5H", 0x7700}, KeyCase{"ss3_ctrl_f1", "\x1bO5P", 0x5E00},
        KeyCase{"shift_tab", "\x1b[Z", 0x0F00}, KeyCase{"keypad_enter", "\x1bOM", 0x1C0D},
        // VT220 and rxvt
        KeyCase{"vt_f1", "\x1b[11~", bios_extended_word(KEY_F1)},
        KeyCase{"vt_home", "\x1b[1~", bios_extended_word(KEY_HOME)},
        KeyCase{"rxvt_home", "\x1b[7~", bios_extended_word(KEY_HOME)},
        KeyCase{"vt_end", "\x1b[4~", bios_extended_word(KEY_END)},
        KeyCase{"insert", "\x1b[2~", bios_extended_word(KEY_INSERT)},
        KeyCase{"delete", "\x1b[3~", bios_extended_word(KEY_DELETE)},
        KeyCase{"page_up", "\x1b[5~", bios_extended_word(KEY_PAGE_UP)},
        KeyCase{"page_down", "\x1b[6~", bios_extended_word(KEY_PAGE_DOWN)},
        KeyCase{"rxvt_ctrl_f1", "\x1b[11^", 0x5E00},
        // Linux console
        KeyCase{"linux_f1", "\x1b[[A", bios_extended_word(KEY_F1)},
        KeyCase{"linux_f5", "\x1b[[E", bios_extended_word(KEY_F5)},
        // Alt+key as ESC key
        KeyCase{"alt_c",
                "\x1b"
                "c",
                bios_extended_word(KEY_ALT_C)},
        KeyCase{"alt_d",
                "\x1b"
                "d",
                bios_extended_word(KEY_ALT_D)},
        KeyCase{"alt_h", "\x1bh", bios_extended_word(KEY_ALT_H)},
        KeyCase{"alt_l", "\x1bl", bios_extended_word(KEY_ALT_L)},
        KeyCase{"alt_r", "\x1br", bios_extended_word(KEY_ALT_R)},
        KeyCase{"alt_t", "\x1bt", bios_extended_word(KEY_ALT_T)},
        KeyCase{"alt_z", "\x1bz", bios_extended_word(KEY_ALT_Z)},
        KeyCase{"alt_shift_d",
                "\x1b"
                "D",
                bios_extended_word(KEY_ALT_D)},
        KeyCase{"alt_1",
                "\x1b"
                "1",
                0x7800},
        KeyCase{"alt_0",
                "\x1b"
                "0",
                0x8100},
        // UTF-8 text in code page 437
        KeyCase{"e_acute", "\xc3\xa9", 0x0082}, KeyCase{"box_corner", "\xe2\x94\x8c", 0x00DA}),
    [](const ::testing::TestParamInfo<KeyCase> &param_info) {
      // The name becomes part of the test's name, so it must be unique in its table and hold just
      // letters, digits and underscores.
      return std::string(param_info.param.name);
    });

// Byte streams that are not a single key: what is taken and what comes of it.
struct StreamCase {
  const char *name;
  std::string bytes;
  // Passed on as the third argument of key_decode: true when the stream ends after these bytes.
  bool at_end;
  int result;
  // Compared unless the result is KEY_NEED_MORE; the waiting rows put 0 here.
  size_t used;
  // Compared for KEY_DECODED alone, so the rows that skip or wait leave it 0.
  uint16_t key;
};

class KeyStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(KeyStreamTest, FirstStep) {
  const StreamCase &c = GetParam();
  uint16_t key = 0;
  size_t used = 0;
  // One call only: bytes behind the first key or dropped sequence must stay untaken, and the used
  // count shows that.
  const int result = key_decode(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(),
                                c.at_end, &key, &used);
  EXPECT_EQ(result, c.result);
  if (result != KEY_NEED_MORE) {
    EXPECT_EQ(used, c.used);
  }
  if (result == KEY_DECODED) {
    EXPECT_EQ(key, c.key) << std::hex << key;
  }
}

// The used count tells where the next call would start. In "\x1b[99~x" the sequence is 5 bytes and
// x is left over. In "\x1b[1\r" the count is 3, so the carriage return still arrives as Enter. The
// overlong row has 42 bytes and no final byte; it is given up after 32 instead of waiting for
// more. A broken UTF-8 lead byte costs one byte, which leaves the parenthesis after it to be read
// as a key.
INSTANTIATE_TEST_SUITE_P(
    Streams, KeyStreamTest,
    ::testing::Values(
        // Two keys in a row: only the first is taken.
        StreamCase{"two_arrows", "\x1b[A\x1b[B", false, KEY_DECODED, 3, bios_extended_word(KEY_UP)},
        StreamCase{"escape_then_escape", "\x1b\x1b", false, KEY_DECODED, 1, 0x011B},
        StreamCase{"escape_then_arrow", "\x1b\x1b[A", false, KEY_DECODED, 1, 0x011B},
        StreamCase{"letters", "ab", false, KEY_DECODED, 1, 0x1E61},
        // A lone ESC waits for the rest, then is Escape.
        StreamCase{"lone_escape_waits", "\x1b", false, KEY_NEED_MORE, 0, 0},
        StreamCase{"escape_no_alt_form", "\x1b!", true, KEY_DECODED, 1, 0x011B},
        // Unknown sequences vanish whole instead of arriving as letters.
        StreamCase{"unknown_csi", "\x1b[99~x", false, KEY_SKIPPED, 5, 0},
        StreamCase{"private_csi", "\x1b[?1;2cx", false, KEY_SKIPPED, 7, 0},
        StreamCase{"unknown_ss3", "\x1bOz", false, KEY_SKIPPED, 3, 0},
        StreamCase{"unfinished_csi_at_end", "\x1b[1;", true, KEY_SKIPPED, 4, 0},
        StreamCase{"overlong_csi", "\x1b[" + std::string(40, '1'), false, KEY_SKIPPED, 32, 0},
        StreamCase{"control_inside_csi", "\x1b[1\r", false, KEY_SKIPPED, 3, 0},
        // UTF-8: split, broken and unmappable.
        StreamCase{"utf8_split", "\xc3", false, KEY_NEED_MORE, 0, 0},
        StreamCase{"utf8_broken", "\xc3(", false, KEY_SKIPPED, 1, 0},
        StreamCase{"utf8_stray", "\x80", false, KEY_SKIPPED, 1, 0},
        StreamCase{"utf8_no_glyph", "\xe2\x82\xac", false, KEY_SKIPPED, 3, 0}),
    [](const ::testing::TestParamInfo<StreamCase> &param_info) {
      return std::string(param_info.param.name);
    });

// Malformed UTF-8 is no key, as it is no character on the caller's line:
// overlong forms, surrogates, values past U+10FFFF, stray continuation
// bytes. The key typed after it arrives as ever.
struct MalformedCase {
  const char *name;
  // The malformed part alone; the test appends the good key itself.
  std::string bytes;
};

class KeyMalformedUtf8 : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(KeyMalformedUtf8, GivesNoKey) {
  const std::string stream = GetParam().bytes + "x";
  const auto *bytes = reinterpret_cast<const uint8_t *>(stream.data());
  std::vector<uint16_t> keys;
  // The bad bytes may go in one step or in several. The test fixes only what comes out, not how
  // the decoder divides them.
  for (size_t at = 0; at < stream.size();) {
    uint16_t key = 0;
    size_t used = 0;
    const int result = key_decode(bytes + at, stream.size() - at, true, &key, &used);
    // The end of input is announced in each call, so waiting for more would never be answered.
    ASSERT_NE(result, KEY_NEED_MORE);
    // A step that takes nothing would repeat for ever at the same offset; the assertion ends the
    // test instead.
    ASSERT_GT(used, 0u);
    if (result == KEY_DECODED) keys.push_back(key);
    at += used;
  }
  // Exactly one key may come out: a replacement character or a stray letter from the bad bytes
  // would make the list longer.
  EXPECT_EQ(keys, std::vector<uint16_t>{0x2D78});  // x
}

// The overlong rows would turn into real characters in a lenient decoder: e0 83 a9 works out to
// U+00E9, which has a key in the first table, and e0 80 af to a slash. The surrogate row works out
// to U+D800, and f4 90 80 80 to U+110000, one past the last valid value.
INSTANTIATE_TEST_SUITE_P(Utf8, KeyMalformedUtf8,
                         ::testing::Values(MalformedCase{"overlong_slash", "\xe0\x80\xaf"},
                                           MalformedCase{"overlong_two_byte", "\xc0\xaf"},
                                           MalformedCase{"overlong_e_acute", "\xe0\x83\xa9"},
                                           MalformedCase{"overlong_four_byte", "\xf0\x80\x80\xaf"},
                                           MalformedCase{"surrogate", "\xed\xa0\x80"},
                                           MalformedCase{"past_max", "\xf4\x90\x80\x80"},
                                           MalformedCase{"lone_continuation", "\x80"}),
                         [](const ::testing::TestParamInfo<MalformedCase> &param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
