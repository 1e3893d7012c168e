// The BIOS tick and delays on the fake clock, and the code page 437 glyphs.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/console/cp437.h"
#include "platform/time/bios_tick.h"

namespace {

int hook_calls = 0;
void count_hook() { ++hook_calls; }

class BiosTickTest : public ::testing::Test {
 protected:
  void TearDown() override {
    bios_fake_clock_stop();
    bios_set_wait_hook(nullptr);
  }
};

TEST_F(BiosTickTest, CountsEighteenPointTwoASecondAndWraps) {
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

// The tick as the coarse clock gives it, as bios_tick computes it.
uint16_t clock_tick() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000;
  return static_cast<uint16_t>(ms * 182 / 10000);
}

// The voluntary context switches of the ticker thread, or -1 without one.
long ticker_switches() {
  DIR *tasks = opendir("/proc/self/task");
  long found = -1;
  while (dirent *e = tasks ? readdir(tasks) : nullptr) {
    const std::string dir = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(dir + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name != "bios-ticker") continue;
    std::ifstream status(dir + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) found = std::stol(line.substr(24));
    }
  }
  if (tasks) closedir(tasks);
  return found;
}

// Read for every byte sent, the tick is kept by the ticker: it never goes
// back, moves at 18.2 a second and trails the clock by little (more only
// while a loaded host keeps the ticker from a processor); a wait stops the
// ticker, and the first read after it is the clock's again.
TEST_F(BiosTickTest, ReadOftenItFollowsTheClockAndAWaitStopsTheTicker) {
  uint16_t last = bios_tick();
  int changes = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  while (std::chrono::steady_clock::now() < end) {
    const uint16_t now = bios_tick();
    const auto step = static_cast<uint16_t>(now - last);
    ASSERT_LE(step, 5) << "from " << last << " to " << now;  // never back
    changes += step;
    last = now;
  }
  EXPECT_GE(changes, 14);
  EXPECT_LE(changes, 21);
  EXPECT_LE(static_cast<uint16_t>(clock_tick() - bios_tick()), 3);
  const long before = ticker_switches();
  ASSERT_GE(before, 0) << "the ticker runs";
  bios_delay(400);  // seven ticks while the program waits
  const long after = ticker_switches();
  EXPECT_LE(after - before, 2) << "the ticker sleeps through a wait";
  const uint16_t want = clock_tick();
  EXPECT_LE(static_cast<uint16_t>(bios_tick() - want), 1);
}

// A child of fork() has no ticker: its tick still moves.
TEST_F(BiosTickTest, ForkedChildTickMoves) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer starts no thread in a child of fork()";
#endif
  // The parent's ticker runs, and has moved the tick once: the fork does not
  // come while its thread is still being made.
  for (int i = 0; i < 100; ++i) bios_tick();
  const uint16_t start = bios_tick();
  while (bios_tick() == start) {
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const uint16_t first = bios_tick();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
      if (bios_tick() != first) _exit(0);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Cp437Test, EveryByteHasAGlyphThatMapsBack) {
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
  EXPECT_EQ(std::string(utf8, 3), "\xe2\x95\x94");
  ASSERT_EQ(cp437_utf8(0x1B, utf8), 3u);  // ESC shows as an arrow
  EXPECT_EQ(std::string(utf8, 3), "\xe2\x86\x90");
}

}  // namespace
