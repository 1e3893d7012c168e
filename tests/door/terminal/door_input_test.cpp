// door_getc, door_gets, door_key_pressed and the sysop's hot keys, through
// the real probe door: the caller on a socketpair read by libvterm, the
// sysop's console on a pseudo-terminal read by libvterm.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "testkit/door_probe_fixture.h"

namespace ptytest {
namespace {

constexpr const char *YELLOW = "\x1b[0;1;33;40m";

using DoorInput = DoorProbeTest;

TEST_F(DoorInput, KeysComeFromEitherSideAndExtendedKeysAsScanCodes) {
  write_bbs({});
  start("getc|getc|getc|pressed");
  caller.send("A");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=65");
  door->type("b");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=98");
  door->type(KEY_F1);
  EXPECT_EQ(door->wait_line("KEY="), "KEY=315");
  EXPECT_EQ(door->wait_line("PRESSED="), "PRESSED=0");
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  // Keys are not echoed; the exit routine resets the caller's colours.
  EXPECT_EQ(caller.bytes(), RESET_COLOUR);
}

TEST_F(DoorInput, ThroughAFossilDriverKeysAndEndingsAreTheSame) {
  write_bbs({});
  start("getc|getc", {}, "", "", true, {"DOOR_FOSSIL=1"});
  EXPECT_TRUE(door->wait_screen(25, 51, "(38400F)"));
  caller.send("A");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=65");
  door->type(KEY_F9);
  EXPECT_FALSE(door->wait_line("END").empty());
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  EXPECT_EQ(caller.bytes(), RESET_COLOUR);
}

TEST_F(DoorInput, GetsKeepsSizeLessOneAndStoresLowBytes) {
  write_bbs({});
  start("gets 10");
  caller.send("abcdefghijkl\b");
  ASSERT_TRUE(caller.wait_for("\b \b"));
  door->type(KEY_F1);  // 256 + 0x3B: stored and echoed as ';'
  ASSERT_TRUE(caller.wait_for(";"));
  caller.send("\r");
  EXPECT_EQ(door->wait_line("LINE="), "LINE=abcdefgh;");
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  EXPECT_EQ(caller.bytes(), std::string("abcdefghi\b \b;\n\r") + RESET_COLOUR);
  EXPECT_EQ(caller.text(1, 1, 10), "abcdefgh; ");
  EXPECT_EQ(caller.cursor_row(), 2);
  EXPECT_EQ(caller.cursor_column(), 1);
}

TEST_F(DoorInput, HotKeysChangeTimeAndStatusBarWithoutReachingTheDoor) {
  write_bbs({});
  start("getc|limit");
  ASSERT_TRUE(door->wait_screen(25, 66, "Time Left:  60"));
  door->type(KEY_F7);
  ASSERT_TRUE(door->wait_screen(25, 66, "Time Left:  65"));
  door->type(KEY_F6);
  door->type(KEY_F6);
  ASSERT_TRUE(door->wait_screen(25, 66, "Time Left:  55"));
  door->type(KEY_HOME);
  ASSERT_TRUE(door->wait_screen(24, 2, "[F6] Take 5 Minutes"));
  door->type(KEY_HOME);
  ASSERT_TRUE(door->wait_screen(24, 2, "Carol Stone"));
  caller.send("x");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=120");
  EXPECT_EQ(door->wait_line("LIMIT="), "LIMIT=55");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(DoorInput, TwelveTakeFivesOnASixtyMinuteCallerEndTheDoor) {
  write_bbs({});
  start("getc");
  std::string keys;
  for (int i = 0; i < 12; ++i) keys += KEY_F6;
  door->type(keys);
  EXPECT_FALSE(door->wait_line("END").empty());
  const int row = console_row_with("Sorry, your time has expired!");
  ASSERT_GT(row, 0);
  const int column = static_cast<int>(door->text(row, 1, 80).find("Sorry")) + 1;
  EXPECT_EQ(door->cell(row, column).fg, expected_cell('S', 0x0E).fg);
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  EXPECT_EQ(caller.bytes(),
            std::string(YELLOW) + "\n\rSorry, your time has expired!\n\r" + RESET_COLOUR);
}

TEST_F(DoorInput, AWaitingKeyIsReturnedAfterTheLimitAndTheNextWaitEnds) {
  write_bbs({.minutes = 0});
  start("sleep 400|getc|getc");
  caller.send("Q");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=81");
  EXPECT_FALSE(door->wait_line("END").empty());
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  EXPECT_NE(caller.bytes().find("Sorry, your time has expired!"), std::string::npos);
}

TEST_F(DoorInput, WithoutAnsiTheEndingMessagesHaveNoColour) {
  write_bbs({.ansi = false, .minutes = 0});
  start("getc");
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  EXPECT_EQ(caller.bytes(), "\n\rSorry, your time has expired!\n\r");
}

// Three idle periods of more than 60 seconds each; the DOS clock runs a
// hundred times fast.
TEST_F(DoorInput, AnIdleCallerIsDisconnectedAfterThreeMinutes) {
  write_bbs({});
  start("getc", {}, "@2026-03-07 12:00:00 x100");
  const std::string end = door->wait_line("END ");
  ASSERT_FALSE(end.empty());
  EXPECT_GE(std::atol(end.c_str() + 4) - ready_seconds, 183);
  const int row = console_row_with("Keyboard input time has expired!");
  ASSERT_GT(row, 0);
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  EXPECT_EQ(caller.bytes(),
            std::string(YELLOW) + "\n\rKeyboard input time has expired!\n\r" + RESET_COLOUR);
}

TEST_F(DoorInput, AHotKeyStartsTheIdleCountAfresh) {
  write_bbs({});
  start("getc", {}, "@2026-03-07 12:00:00 x100");
  // Some two idle minutes in (the DOS clock runs a hundred times fast), the
  // sysop switches the status bar: three full periods follow from there.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  door->type(KEY_HOME);
  const std::string end = door->wait_line("END ");
  ASSERT_FALSE(end.empty());
  EXPECT_GE(std::atol(end.c_str() + 4) - ready_seconds, 130 + 183);
  EXPECT_GT(console_row_with("Keyboard input time has expired!"), 0);
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(DoorInput, QuitKeyEndsTheDoorThroughTheExitRoutine) {
  write_bbs({});
  start("getc");
  door->type(KEY_F9);
  EXPECT_FALSE(door->wait_line("END").empty());
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  EXPECT_EQ(caller.bytes(), RESET_COLOUR);
}

TEST_F(DoorInput, ALostCarrierEndsTheDoorWithoutAMessage) {
  write_bbs({});
  start("getc|getc");
  caller.send("z");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=122");
  caller.hang_up();
  EXPECT_FALSE(door->wait_line("END").empty());
  EXPECT_EQ(door->wait_exit(), 0);
  EXPECT_EQ(console_row_with("expired"), 0);
}

class DoorSignal : public DoorProbeTest, public ::testing::WithParamInterface<int> {};

TEST_P(DoorSignal, TheBbsSignalEndsTheDoorThroughTheExitRoutine) {
  write_bbs({});
  start("getc");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, GetParam()), 0);
  EXPECT_FALSE(door->wait_line("END").empty());
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  EXPECT_EQ(caller.bytes(), RESET_COLOUR);
  // The sysop's terminal is given back as it was.
  EXPECT_FALSE(door->alt_screen());
}

TEST_P(DoorSignal, TheBbsSignalStopsAFileDisplayHalfWay) {
  write_bbs({});
  const std::string big(8 * 1024 * 1024, 'x');  // no line feed, so no prompt
  testkit::write_file(dir / "BIG.TXT", big);
  start("display " + dir / "BIG.TXT");
  ASSERT_TRUE(caller.wait_for("xxxxxxxxxx"));
  // The caller stops reading while the signal comes, so a fast door cannot
  // have ended the display first; then it reads on.
  caller.lend();
  ASSERT_EQ(kill(pid, GetParam()), 0);
  caller.take_back();
  EXPECT_FALSE(door->wait_line("END").empty());
  EXPECT_EQ(door->wait_exit(), 0) << door->errors();
  caller.wait_closed();
  const std::string bytes = caller.bytes();
  EXPECT_LT(bytes.size(), big.size());
  EXPECT_EQ(bytes.substr(bytes.size() - std::string(RESET_COLOUR).size()), RESET_COLOUR);
}

INSTANTIATE_TEST_SUITE_P(HangUpAndTerminate, DoorSignal, ::testing::Values(SIGHUP, SIGTERM),
                         [](const ::testing::TestParamInfo<int> &i) {
                           return std::string(i.param == SIGHUP ? "SIGHUP" : "SIGTERM");
                         });

TEST_F(DoorInput, ALocalCallerGetsNothingOnTheLine) {
  write_bbs({.baud = 0});
  start("puts hello|getc");
  // The screen is read while the door waits for its key: once it has the
  // key it ends and the console is given back.
  EXPECT_TRUE(door->wait_screen(1, 1, "hello"));
  EXPECT_TRUE(door->wait_screen(25, 52, "(LOCAL)"));
  door->type("k");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=107");
  EXPECT_EQ(door->wait_exit(), 0);
  caller.pump(100);
  EXPECT_EQ(caller.bytes(), "");
}

}  // namespace
}  // namespace ptytest
