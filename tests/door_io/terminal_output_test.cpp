// Terminal output end to end: a real door binary started with door_init, the
// caller on a socketpair read through libvterm (a real terminal emulator)
// and byte for byte, the sysop's console on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "door_line.h"

namespace {

using doorline::CallerScreen;
using doorline::Lines;
using TerminalOutput = doorline::DoorLine;

// Only the line feed is expanded, into \n\r, and a return the door wrote itself passes through. So
// "ab\ncd\r\n" goes out as "ab\n\rcd\r\n\r", with the last return sent twice.
TEST_F(TerminalOutput, LineFeedSendsLineFeedThenCarriageReturn) {
  start(true, {"puts ab\\ncd\\r\\n"});
  EXPECT_EQ(received, "ab\n\rcd\r\n\r");
  CallerScreen caller_screen;
  caller_screen.feed(received);
  EXPECT_EQ(caller_screen.text(1, 1, 2), "ab");
  EXPECT_EQ(caller_screen.text(2, 1, 2), "cd");
  EXPECT_EQ(pty->text(1, 1, 2), "ab");
  EXPECT_EQ(pty->text(2, 1, 2), "cd");
  EXPECT_EQ(pty->cursor_row(), 3);
  EXPECT_EQ(pty->cursor_column(), 1);
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalOutput, ColourFourteenOnOneOnBothScreens) {
  // PC colours and ANSI colours order the red and blue bits the other way round. 14 is bright (8)
  // plus 6, which becomes 1;33, and background 1 becomes 44.
  start(true, {"color 14 1", "puts Hi"});
  EXPECT_EQ(received, "\x1b[0;1;33;44mHi");
  CallerScreen caller_screen;
  caller_screen.feed(received);
  const VTermScreenCell c = caller_screen.cell(1, 1);
  // The idx fields read below hold a palette number only for an indexed colour, so the test stops
  // here otherwise.
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg));
  EXPECT_EQ(c.chars[0], 'H');
  EXPECT_EQ(c.fg.indexed.idx, 3);  // yellow, shown bright
  EXPECT_TRUE(c.attrs.bold);
  EXPECT_EQ(c.bg.indexed.idx, 4);  // blue
  const ptytest::Cell local = pty->cell(1, 1);
  // The attribute byte holds the background in its high half and the foreground in its low half: 1
  // * 16 + 14 = 0x1E.
  const ptytest::Cell want = ptytest::expected_cell('H', 0x1E);
  EXPECT_EQ(local.ch, want.ch);
  EXPECT_EQ(local.fg, want.fg);
  EXPECT_EQ(local.bg, want.bg);
  // The exit routine resets the caller's colours.
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(received, "\x1b[0;1;33;44mHi\x1b[0;37;40m");
}

TEST_F(TerminalOutput, WithoutAnsiGotoSendsNothingAndClearSendsFormFeed) {
  start(false, {"puts ab", "goto 10 5", "color 14 1", "puts c", "clear", "puts d"});
  // The c follows ab directly, so neither goto nor color left a byte between them.
  EXPECT_EQ(received, "abc\fd");
  EXPECT_EQ(pty->text(1, 1, 3), "d  ");  // the local window was cleared too
  // 0x07 is light grey on black: the earlier color 14 1 does not show in the d on the console
  // either.
  EXPECT_EQ(pty->cell(1, 1).fg, ptytest::expected_cell('d', 0x07).fg);
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(received, "abc\fd");  // no colour reset without ANSI
}

TEST_F(TerminalOutput, WithAnsiGotoAndClear) {
  start(true, {"puts abc", "goto 10 5", "puts X", "clear", "goto 7 3", "puts Y"});
  // goto takes column then row, while the ANSI sequence has the row first: goto 10 5 becomes 5;10.
  // Y gets its own goto after the clear, so its place does not depend on where a terminal leaves
  // the cursor after 2J.
  EXPECT_EQ(received, "abc\x1b[5;10HX\x1b[2J\x1b[3;7HY");
  CallerScreen caller_screen;
  caller_screen.feed(received);
  EXPECT_EQ(caller_screen.text(3, 7, 1), "Y");
  EXPECT_EQ(caller_screen.text(5, 10, 1), " ");
  EXPECT_EQ(pty->text(3, 7, 1), "Y");
  EXPECT_EQ(pty->text(5, 10, 1), " ");
  EXPECT_EQ(pty->text(1, 1, 3), "   ");
  EXPECT_NE(pty->text(24, 1, 80).find("Gail Force"), std::string::npos);  // the status bar
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalOutput, PrintfLongerThanTheWorkBufferIsSentWhole) {
  start(true, {"printf_long 3000"});
  EXPECT_EQ(output, Lines{"COUNT=3000"});
  // The reported count and the bytes on the line are checked separately, so text cut short on its
  // way fails even when the count is right.
  EXPECT_EQ(received, std::string(3000, 'L'));
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalOutput, StartUpSendsNothingToTheCaller) {
  start(true, {});
  EXPECT_EQ(received, "");
  EXPECT_NE(pty->text(24, 1, 80).find("Gail Force"), std::string::npos);
  EXPECT_EQ(pty->text(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalOutput, StartUpFailureLeavesTheCallerLineUntouched) {
  testkit::write_file(dir / "DOOR.CFG", "GAP\r\nD:\\NOWHERE\r\nBBS\r\nx\r\n0\r\n");
  ptytest::PtyConsole failing(
      testkit::bin("door_terminal_probe"), Lines{"C:\\DOOR.CFG"},
      ptytest::PtyOptions{{"DOS_DRIVE_C=" + dir.path(), "DOS_DRIVE_D=" + dir.path(),
                           "DOOR_COM1=fd:" + std::to_string(door_end)}});
  close(door_end);
  // The probe was given this descriptor by number and has its own copy; -1 records that the test's
  // copy is closed.
  door_end = -1;
  EXPECT_EQ(failing.wait_exit(), 1);
  EXPECT_EQ(failing.text(1, 1, 39), "\u25A0 ERROR: D:\\NOWHERE\\DOOR.SYS not found!");
  // Reading again after the exit catches bytes sent just before the door ended.
  read_caller(100);
  EXPECT_EQ(received, "");
}

}  // namespace
