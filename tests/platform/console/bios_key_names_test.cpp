// The key names hold the codes that local_get_key gives and the doors'
// hot keys are known by (256 + scan code for an extended key).
#include <gtest/gtest.h>

#include "platform/console/bios_key_names.h"

namespace {

// One row of the table: a header value paired with the number it must equal, so each key is
// checked as a test of its own.
struct NamedCode {
  const char *name;
  // Taken from the header under test, either a constant or the result of one of its helper
  // functions.
  int key;
  // Written out as a literal, so a changed constant in the header fails here instead of moving the
  // expectation along with it.
  int code;
};

class BiosKeyNames : public ::testing::TestWithParam<NamedCode> {};

TEST_P(BiosKeyNames, HoldTheBiosCodes) { EXPECT_EQ(GetParam().key, GetParam().code); }

// Extended keys are 256 plus the scan code: F1 is 256 + 59 = 315. The codes have gaps, as F10 is
// 324 but F11 is 389, so none can be derived from its neighbour. Backspace, Tab, Enter and Escape
// keep their plain ASCII values below 256. AltLower checks that a lower-case letter gives the same
// 288 as AltD, and F1Word that scan code 0x3B lands in the high byte over a zero low byte.
INSTANTIATE_TEST_SUITE_P(
    Keys, BiosKeyNames,
    ::testing::Values(NamedCode{"F1", KEY_F1, 315}, NamedCode{"F2", KEY_F2, 316},
                      NamedCode{"F3", KEY_F3, 317}, NamedCode{"F4", KEY_F4, 318},
                      NamedCode{"F5", KEY_F5, 319}, NamedCode{"F6", KEY_F6, 320},
                      NamedCode{"F7", KEY_F7, 321}, NamedCode{"F8", KEY_F8, 322},
                      NamedCode{"F9", KEY_F9, 323}, NamedCode{"F10", KEY_F10, 324},
                      NamedCode{"F11", KEY_F11, 389}, NamedCode{"F12", KEY_F12, 390},
                      NamedCode{"Home", KEY_HOME, 327}, NamedCode{"Up", KEY_UP, 328},
                      NamedCode{"PageUp", KEY_PAGE_UP, 329}, NamedCode{"Left", KEY_LEFT, 331},
                      NamedCode{"Right", KEY_RIGHT, 333}, NamedCode{"End", KEY_END, 335},
                      NamedCode{"Down", KEY_DOWN, 336}, NamedCode{"PageDown", KEY_PAGE_DOWN, 337},
                      NamedCode{"Insert", KEY_INSERT, 338}, NamedCode{"Delete", KEY_DELETE, 339},
                      NamedCode{"AltC", KEY_ALT_C, 302}, NamedCode{"AltD", KEY_ALT_D, 288},
                      NamedCode{"AltH", KEY_ALT_H, 291}, NamedCode{"AltL", KEY_ALT_L, 294},
                      NamedCode{"AltR", KEY_ALT_R, 275}, NamedCode{"AltT", KEY_ALT_T, 276},
                      NamedCode{"AltZ", KEY_ALT_Z, 300},
                      NamedCode{"AltLower", bios_alt_key('d'), 288},
                      NamedCode{"Backspace", KEY_BACKSPACE, 8}, NamedCode{"Tab", KEY_TAB, 9},
                      NamedCode{"Enter", KEY_ENTER, 13}, NamedCode{"Escape", KEY_ESCAPE, 27},
                      NamedCode{"F1Word", bios_extended_word(KEY_F1), 0x3B00}),
    [](const ::testing::TestParamInfo<NamedCode> &param_info) {
      // GoogleTest needs these suffixes unique and free of spaces or punctuation, so a new row
      // needs a fresh alphanumeric name.
      return std::string(param_info.param.name);
    });

}  // namespace
