// Multitasker detection and the release each key-wait pass makes.
#include <gtest/gtest.h>

#include "door/screen/multitasker.h"
#include "platform/idle/multitasker.h"

namespace {

// Feeds prepared system answers to the multitasker detection and checks which kind it picks and
// which release call that kind leads to. Each table row holds the answers and the expected kind,
// from 0 for plain DOS to 4. Detection stores its result in multitasker_kind, which
// multitasker_release then follows.
struct DetectCase {
  const char *name;
  MultitaskerAnswers answers;
  int kind;
};

class MultitaskerTest : public ::testing::TestWithParam<DetectCase> {
 protected:
  // Detection runs again after the answers are withdrawn, so that multitasker_kind does not carry
  // a test's result into later tests.
  void TearDown() override {
    multitasker_set_answers(nullptr);
    multitasker_detect();
  }
};

TEST_P(MultitaskerTest, DetectsInOrderAndReleasesItsWay) {
  const DetectCase &c = GetParam();
  multitasker_set_answers(&c.answers);
  EXPECT_EQ(multitasker_detect(), c.kind);
  EXPECT_EQ(multitasker_kind, c.kind);
  // The counters run on across tests, so the differences are compared. Two releases must add
  // exactly two calls.
  const MultitaskerCalls before = multitasker_calls();
  multitasker_release();
  multitasker_release();
  const MultitaskerCalls after = multitasker_calls();
  EXPECT_EQ(after.desqview - before.desqview, c.kind == 1 ? 2 : 0);
  EXPECT_EQ(after.int2f_1680 - before.int2f_1680, c.kind == 2 || c.kind == 3 ? 2 : 0);
  EXPECT_EQ(after.os2_idle - before.os2_idle, c.kind == 4 ? 2 : 0);
  EXPECT_EQ(after.host_idle - before.host_idle, 2);  // every release blocks in the host
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MultitaskerTest,
    ::testing::Values(DetectCase{"plain_dos", {0xFF, 0x00, 6, 22}, 0},
                      DetectCase{"desqview", {0x02, 0x00, 6, 22}, 1},
                      DetectCase{"desqview_before_windows", {0x00, 0x03, 6, 22}, 1},
                      DetectCase{"windows_3", {0xFF, 0x03, 6, 22}, 2},
                      DetectCase{"windows_4", {0xFF, 0x04, 7, 10}, 2},
                      DetectCase{"windows_standard_mode_01", {0xFF, 0x01, 6, 22}, 0},
                      DetectCase{"windows_02", {0xFF, 0x02, 6, 22}, 0},
                      DetectCase{"windows_80", {0xFF, 0x80, 6, 22}, 0},
                      DetectCase{"windows_ff", {0xFF, 0xFF, 6, 22}, 0},
                      DetectCase{"os2_20", {0xFF, 0x00, 20, 0}, 3},
                      DetectCase{"os2_21", {0xFF, 0x00, 20, 10}, 4},
                      DetectCase{"os2_warp", {0xFF, 0x00, 20, 30}, 4},
                      DetectCase{"windows_before_os2", {0xFF, 0x04, 20, 10}, 2}),
    [](const ::testing::TestParamInfo<DetectCase> &param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
