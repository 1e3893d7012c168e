// Terminal output end to end: a real door binary started with door_init, the
// caller on a socketpair read through libvterm (a real terminal emulator)
// and byte for byte, the sysop's console on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testkit/door_line.h"

namespace {

using doorline::CallerScreen;
using doorline::Lines;
using TerminalOutput = doorline::DoorLine;

// The carriage return is added after each line feed whatever came before it, so the script's own
// CR LF goes out as CR LF CR.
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
  start(true, {"color 14 1", "puts Hi"});
  // Colour 14 is 8 + 6: the 8 becomes the bold 1 and DOS colour 6 becomes ANSI 33. DOS blue, 1,
  // becomes ANSI 44, as the two systems number their colours differently.
  EXPECT_EQ(received, "\x1b[0;1;33;44mHi");
  CallerScreen caller_screen;
  caller_screen.feed(received);
  const VTermScreenCell c = caller_screen.cell(1, 1);
  // The index members read below are meaningful only for an indexed colour, so the test stops here
  // if it is not one.
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg));
  EXPECT_EQ(c.chars[0], 'H');
  EXPECT_EQ(c.fg.indexed.idx, 3);  // yellow, shown bright
  EXPECT_TRUE(c.attrs.bold);
  EXPECT_EQ(c.bg.indexed.idx, 4);  // blue
  const ptytest::Cell local = pty->cell(1, 1);
  // 0x1E is the same pair as a DOS attribute: background 1 in the high four bits, foreground 14 in
  // the low four.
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
  // The "c" directly after "ab" shows that neither the goto nor the colour sent a byte; the clear
  // is the form feed.
  EXPECT_EQ(received, "abc\fd");
  EXPECT_EQ(pty->text(1, 1, 3), "d  ");  // the local window was cleared too
  // The colour call has no effect on the sysop's screen either: "d" appears in the plain
  // foreground of 0x07.
  EXPECT_EQ(pty->cell(1, 1).fg, ptytest::expected_cell('d', 0x07).fg);
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(received, "abc\fd");  // no colour reset without ANSI
}

TEST_F(TerminalOutput, WithAnsiGotoAndClear) {
  start(true, {"puts abc", "goto 10 5", "puts X", "clear", "goto 7 3", "puts Y"});
  // The script's goto takes column then row, while the escape sequence has row first: goto 10 5 is
  // sent as 5;10.
  EXPECT_EQ(received, "abc\x1b[5;10HX\x1b[2J\x1b[3;7HY");
  CallerScreen caller_screen;
  caller_screen.feed(received);
  EXPECT_EQ(caller_screen.text(3, 7, 1), "Y");
  EXPECT_EQ(caller_screen.text(5, 10, 1), " ");
  EXPECT_EQ(pty->text(3, 7, 1), "Y");
  EXPECT_EQ(pty->text(5, 10, 1), " ");
  EXPECT_EQ(pty->text(1, 1, 3), "   ");
  // The clear wipes the door's window but leaves the status bar below it.
  EXPECT_NE(pty->text(24, 1, 80).find("Gail Force"), std::string::npos);  // the status bar
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalOutput, PrintfLongerThanTheWorkBufferIsSentWhole) {
  start(true, {"printf_long 3000"});
  // The reported count must cover the whole text, not just the part that fits the buffer.
  EXPECT_EQ(output, Lines{"COUNT=3000"});
  EXPECT_EQ(received, std::string(3000, 'L'));
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalOutput, StartUpSendsNothingToTheCaller) {
  start(true, {});
  EXPECT_EQ(received, "");
  EXPECT_NE(pty->text(24, 1, 80).find("Gail Force"), std::string::npos);
  // Row 1 must be entirely blank, so start-up leaves no text there on the sysop's screen.
  EXPECT_EQ(pty->text(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(finish(), 0);
}

// Every start-up failure through door_init: the message on the sysop's
// terminal, exit code 1, and not one byte on the caller's line.
struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char *name;
  const char *config;    // C:\DOOR.CFG, "" for none
  // The word "full" is a marker for a complete drop file built by doorline::door_sys; other text
  // is written as it stands.
  const char *door_sys;  // D:\BBS\DOOR.SYS, "" for none
  Lines args;
  // Given without the square and blank that the door prints in front.
  const char *message;
};

// The cases follow the order of start-up. Each one supplies what the earlier steps need, so that
// the door gets as far as the step meant to fail; the "irq" case, for example, has a whole
// configuration and drop file and only a bad last argument.
const FailureCase FAILURE_CASES[] = {
    {"no_config_argument", "", "", {}, "ERROR: Config file name not specified on command line!"},
    {"config_missing", "", "", {"C:\\DOOR.CFG"}, "ERROR: Unable to open file: C:\\DOOR.CFG!"},
    {"header_short",
     "GAP\r\nD:\\BBS\r\n",
     "",
     {"C:\\DOOR.CFG"},
     "Error reading file: C:\\DOOR.CFG!"},
    {"bbs_type",
     "QBBS\r\nD:\\BBS\r\nBBS\r\nx\r\n0\r\n",
     "",
     {"C:\\DOOR.CFG"},
     "Invalid BBS type QBBS!"},
    {"drop_missing",
     "GAP\r\nD:\\NOWHERE\r\nBBS\r\nx\r\n0\r\n",
     "",
     {"C:\\DOOR.CFG"},
     "ERROR: D:\\NOWHERE\\DOOR.SYS not found!"},
    {"drop_short",
     "GAP\r\nD:\\BBS\r\nBBS\r\nx\r\n0\r\n",
     "COM1:\r\n38400\r\n",
     {"C:\\DOOR.CFG"},
     "Error reading file: D:\\BBS\\DOOR.SYS!"},
    {"irq",
     "GAP\r\nD:\\BBS\r\nBBS\r\nx\r\n0\r\n",
     "full",
     {"C:\\DOOR.CFG", "99"},
     "ERROR: Invalid Nonstandard IRQ!"},
};

class StartUpFailure : public doorline::DoorLine,
                       public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartUpFailure, ShowsOnTheConsoleOnlyAndSendsNothing) {
  const FailureCase &c = GetParam();
  testkit::write_file(dir / "DOOR.CFG", c.config);
  // An empty entry means no file at all, since an empty DOOR.CFG would be found and fail with a
  // different message.
  if (*c.config == '\0') std::remove((dir / "DOOR.CFG").c_str());
  if (std::string(c.door_sys) == "full") {
    doorline::DoorSetup setup;
    testkit::write_file(dir / "BBS/DOOR.SYS", doorline::door_sys(setup));
  } else if (*c.door_sys != '\0') {
    testkit::write_file(dir / "BBS/DOOR.SYS", c.door_sys);
  }
  // Both DOS drives map to the test directory, so C:\DOOR.CFG and D:\BBS\DOOR.SYS are the files
  // written above. The door gets its end of the caller's line by descriptor number.
  ptytest::PtyConsole failing(
      testkit::bin("door_terminal_probe"), c.args,
      ptytest::PtyOptions{{"DOS_DRIVE_C=" + dir.path(), "DOS_DRIVE_D=" + dir.path(),
                           "DOOR_COM1=fd:" + std::to_string(door_end)}});
  // The door has its own copy by now. While this one stayed open, the caller's side would not see
  // the line close. The -1 marks the number as given up, as the system may reuse it.
  close(door_end);
  door_end = -1;
  EXPECT_EQ(failing.wait_exit(), 1);
  const std::string want = std::string("\u25A0 ") + c.message;
  std::string shown = failing.text(1, 1, 80);
  // The row is read at its full 80 columns, so the padding is cut before comparing. On a blank row
  // find_last_not_of gives npos, and adding 1 wraps to 0, leaving an empty string.
  shown.erase(shown.find_last_not_of(' ') + 1);
  EXPECT_EQ(shown, want);
  EXPECT_EQ(failing.bells(), 2);
  // The line is read only after the door has exited, so a byte sent at any point of the failed
  // start would show up here.
  read_caller(100);
  EXPECT_EQ(received, "");
}

std::string failure_name(const ::testing::TestParamInfo<FailureCase> &p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Messages, StartUpFailure, ::testing::ValuesIn(FAILURE_CASES),
                         failure_name);

}  // namespace
