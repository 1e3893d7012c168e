// The BIOS tick and delays on the fake clock, and the code page 437 glyphs.
#include <gtest/gtest.h>

#include "platform/bios_tick.h"
#include "platform/cp437.h"

namespace {

// Counts across the whole process, so a test must set it to 0 before relying on it.
int hook_calls = 0;
void count_hook() { ++hook_calls; }

class BiosTickTest : public ::testing::Test {
 protected:
  // The fake clock and the hook outlive a test object. Left in place, they would make the host
  // clock test run on a stopped clock.
  void TearDown() override {
    bios_fake_clock_stop();
    bios_set_wait_hook(nullptr);
  }
};

TEST_F(BiosTickTest, CountsEighteenPointTwoASecondAndWraps) {
  // The tick is the whole part of ms * 18.2 / 1000, kept to 16 bits. For 3601000 ms that is 65538,
  // which wraps to 2.
  struct {
    uint64_t ms;
    uint16_t tick;
  } const cases[] = {
      {0, 0},       {54, 0},  // 0.98 of a tick
      {55, 1},      {1000, 18},
      {10000, 182}, {3600000, 0xFFF0},  // 65520 ticks in an hour
      {3600880, 0},                     // 65536.016 ticks: wrapped
      {3601000, 2}, {1000000000000ULL, static_cast<uint16_t>(18200000000ULL % 65536)},
  };
  for (const auto &c : cases) {
    bios_fake_clock_start(c.ms);
    EXPECT_EQ(bios_tick(), c.tick) << c.ms << " ms";
  }
}

TEST_F(BiosTickTest, DelayAdvancesTheFakeClockAndBringsTheScreenUpToDate) {
  bios_fake_clock_start(5000);
  bios_set_wait_hook(count_hook);
  hook_calls = 0;
  const uint16_t before = bios_tick();
  bios_delay(1000);
  EXPECT_EQ(bios_clock_ms(), 6000u);
  // The cast keeps the difference right even across a wrap. Here the tick goes from 91 to 109.
  EXPECT_EQ(static_cast<uint16_t>(bios_tick() - before), 18);
  EXPECT_EQ(hook_calls, 1);
  bios_fake_clock_advance(250);
  EXPECT_EQ(bios_clock_ms(), 6250u);
}

TEST_F(BiosTickTest, HostClockMovesForward) {
  const uint64_t a = bios_clock_ms();
  bios_delay(2);
  EXPECT_GE(bios_clock_ms(), a + 2);
}

TEST(Cp437Test, EveryByteHasAGlyphThatMapsBack) {
  // Byte 0 is left out because it shows as a space, which maps back to 0x20.
  for (int b = 1; b < 256; ++b) {
    const uint32_t cp = cp437_to_unicode(static_cast<uint8_t>(b));
    uint8_t back = 0;
    if (b < 0x20 || b == 0x7F) {
      EXPECT_GE(cp, 0xA0u) << b;  // control bytes show a glyph, never a control
      continue;
    }
    ASSERT_TRUE(cp437_from_unicode(cp, &back)) << b;
    EXPECT_EQ(back, b);
  }
  EXPECT_EQ(cp437_to_unicode(0x00), 0x20u);
  EXPECT_EQ(cp437_to_unicode(0xB3), 0x2502u);
  EXPECT_EQ(cp437_to_unicode(0xFE), 0x25A0u);
  char utf8[4];
  ASSERT_EQ(cp437_utf8(0xC9, utf8), 3u);
  // The length is passed because the encoder's result is taken as three bytes, not as a terminated
  // string.
  EXPECT_EQ(std::string(utf8, 3), "\xe2\x95\x94");
  ASSERT_EQ(cp437_utf8(0x1B, utf8), 3u);  // ESC shows as an arrow
  EXPECT_EQ(std::string(utf8, 3), "\xe2\x86\x90");
}

}  // namespace
