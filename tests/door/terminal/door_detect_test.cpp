// door_detect_ansi, door_detect_rip and wait_reply against a caller on a
// socketpair that answers (or not) as ANSI and RIP terminals do.
#include <gtest/gtest.h>

#include <string>

#include "testkit/door_probe_fixture.h"

namespace ptytest {
namespace {

constexpr const char *ANSI_QUERY = "\x1b[6n\b \b\b \b\b \b\b \b";
constexpr const char *RIP_QUERY = "\x1b[!\b \b\b \b\b \b";

using DoorDetect = DoorProbeTest;

TEST_F(DoorDetect, AnAnsiTerminalAnswersTheCursorReport) {
  write_bbs({});
  // Bytes typed before the question are discarded; so is the rest of the
  // answer, so the next key is the caller's own.
  start("sleep 300|ansi|getc");
  caller.send("junk");
  ASSERT_TRUE(caller.wait_for(ANSI_QUERY));
  caller.send("\x1b[12;40R");
  EXPECT_EQ(door->wait_line("ANSI="), "ANSI=1");
  caller.send("k");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=107");
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  EXPECT_EQ(caller.bytes(), std::string(ANSI_QUERY) + RESET_COLOUR);
  // Nothing of the question reaches the sysop's screen.
  EXPECT_EQ(console_row_with("[6n"), 0);
}

TEST_F(DoorDetect, AnotherAnswerOrNoneIsNoAnsi) {
  write_bbs({});
  start("ansi|ansi");
  ASSERT_TRUE(caller.wait_for(ANSI_QUERY));
  caller.send("?");
  EXPECT_EQ(door->wait_line("ANSI="), "ANSI=0");
  // No answer at all: three seconds at 2400 bps and over.
  EXPECT_EQ(door->wait_line("ANSI="), "ANSI=0");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(DoorDetect, ARipTerminalAnswersWithR) {
  write_bbs({});
  start("rip|getc|rip");
  ASSERT_TRUE(caller.wait_for(RIP_QUERY));
  caller.send("RIPSCRIP015400\r");
  EXPECT_EQ(door->wait_line("RIP="), "RIP=1");
  caller.send("a");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=97");
  caller.send("\x1b[0c");
  EXPECT_EQ(door->wait_line("RIP="), "RIP=0");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(DoorDetect, LocallyAnsiIsAssumedAndRipIsNot) {
  write_bbs({.baud = 0});
  start("ansi|rip");
  EXPECT_EQ(door->wait_line("ANSI="), "ANSI=1");
  EXPECT_EQ(door->wait_line("RIP="), "RIP=0");
  EXPECT_EQ(door->wait_exit(), 0);
  caller.pump(50);
  EXPECT_EQ(caller.bytes(), "");
}

TEST_F(DoorDetect, ACarrierLostWhileWaitingEndsTheDoor) {
  write_bbs({});
  start("ansi");
  ASSERT_TRUE(caller.wait_for(ANSI_QUERY));
  caller.hang_up();
  EXPECT_FALSE(door->wait_line("END").empty());
  EXPECT_EQ(door->wait_exit(), 0);
}

}  // namespace
}  // namespace ptytest
