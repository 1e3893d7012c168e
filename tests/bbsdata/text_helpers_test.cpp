// Flag-bit clearing and the text helpers.
#include "bbsdata/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include "testkit/param_name.h"

namespace {

// Runs bits_clear and three in-place text helpers through tables of inputs and expected results.
// The bit cases work on a three-byte field with a guard byte behind it. The text cases carry the
// helper as a function pointer, so one test body serves all three.
struct BitsCase {
  unsigned first_bit;
  uint8_t before[3];
  uint8_t after[3];
};

class BitsClear : public ::testing::TestWithParam<BitsCase> {};

TEST_P(BitsClear, ClearsFromTheFirstBitToTheEnd) {
  uint8_t field[4];
  for (int i = 0; i < 3; ++i) field[i] = GetParam().before[i];
  field[3] = 0xEE;  // beyond the field: untouched
  bits_clear(field, GetParam().first_bit, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(field[i], GetParam().after[i]) << i;
  EXPECT_EQ(field[3], 0xEE);
}

// Bits count from the lowest bit of the first byte. For 19, bytes 0 and 1 stay and 19 - 16 = 3 low
// bits of byte 2 remain, giving 0x07. A first bit of 24 is the end of the field and clears
// nothing.
INSTANTIATE_TEST_SUITE_P(Cases, BitsClear,
                         ::testing::Values(BitsCase{0, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
                                           BitsCase{19, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0x07}},
                                           BitsCase{10, {0xFF, 0xFF, 0xFF}, {0xFF, 0x03, 0}},
                                           BitsCase{8, {0x5A, 0xFF, 0xFF}, {0x5A, 0, 0}},
                                           BitsCase{2, {0xFF, 0, 0}, {0x03, 0, 0}},
                                           BitsCase{24, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}}),
                         [](const ::testing::TestParamInfo<BitsCase> &i) {
                           return "from_bit_" + std::to_string(i.param.first_bit);
                         });

struct TextCase {
  void (*helper)(char *);
  const char *before;
  const char *after;
};

class TextHelper : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextHelper, Changes) {
  std::string text = GetParam().before;
  GetParam().helper(text.data());
  // The helper works on the raw buffer and cannot change the string's size, so the comparison goes
  // by the NUL.
  EXPECT_STREQ(text.c_str(), GetParam().after);
}

// Only one newline is removed, and only spaces are trimmed, not tabs. In proper_case a space alone
// starts a new word, so letters after an apostrophe or hyphen become lower case. The byte 0x82 is
// unchanged but counts as the first character of its word.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextHelper,
    ::testing::Values(TextCase{strip_newline, "line\n", "line"},
                      TextCase{strip_newline, "line\n\n", "line\n"},
                      TextCase{strip_newline, "line", "line"}, TextCase{strip_newline, "", ""},
                      TextCase{trim_spaces, "  two words  ", "two words"},
                      TextCase{trim_spaces, "     ", ""}, TextCase{trim_spaces, "\ttab ", "\ttab"},
                      TextCase{trim_spaces, "", ""},
                      TextCase{proper_case, "jOHN  smith", "John  Smith"},
                      TextCase{proper_case, " o'BRIEN mcDonald-X", " O'brien Mcdonald-x"},
                      TextCase{proper_case, "\x82TE", "\x82te"}, TextCase{proper_case, "", ""}),
    [](const ::testing::TestParamInfo<TextCase> &i) {
      const char *helper = i.param.helper == strip_newline ? "strip_newline"
                           : i.param.helper == trim_spaces ? "trim_spaces"
                                                           : "proper_case";
      return std::string(helper) + "_" + testkit::param_name(i.param.before);
    });

}  // namespace
