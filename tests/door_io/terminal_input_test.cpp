// Terminal input end to end: keys from the caller's socketpair and from the
// sysop's pseudo-terminal console, the hot keys, the carrier, idle and time
// limits (libfaketime runs the clock fast), file display with its prompts,
// terminal detection and the screen repaint.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "door_line.h"

#ifndef FAKETIME_LIBRARY
#define FAKETIME_LIBRARY ""
#endif

namespace {

using doorline::CallerScreen;
using doorline::DoorSetup;
using doorline::Lines;

constexpr char F1[] = "\x1bOP";
constexpr char F6[] = "\x1b[17~";
constexpr char F7[] = "\x1b[18~";
constexpr char F9[] = "\x1b[20~";
constexpr char HOME[] = "\x1b[H";

constexpr char YELLOW[] = "\x1b[0;1;33;40m";
constexpr char RESET[] = "\x1b[0;37;40m";

// The clock runs 120 times as fast; delays (the monotonic clock) do not.
Lines fast_clock() {
  return {std::string("LD_PRELOAD=") + FAKETIME_LIBRARY, "FAKETIME=@2026-12-21 12:00:00 x120",
          "FAKETIME_DONT_FAKE_MONOTONIC=1", "ASAN_OPTIONS=verify_asan_link_order=0"};
}

size_t count_of(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class TerminalInput : public doorline::DoorLine {
 protected:
  void launch_script(const Lines &script, int time_limit = 45, const Lines &env = {}) {
    DoorSetup setup;
    setup.script = script;
    setup.time_limit = time_limit;
    setup.env = env;
    launch(setup);
  }
  // Waits for the console to be in raw mode, then types on it.
  void type_local(const std::string &keys) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((pty->terminal_modes().c_lflag & ICANON) != 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pty->type(keys);
  }
};

TEST_F(TerminalInput, GetsTakesSizeLessOneCharacters) {
  launch_script({"gets 10"});
  send("abcdefghijkl\r");
  EXPECT_EQ(pty->wait_line("LINE="), "LINE=abcdefghi");
  wait_done();
  EXPECT_EQ(received, "abcdefghi\n\r");  // further keys neither stored nor echoed
  EXPECT_EQ(pty->text(1, 1, 10), "abcdefghi ");
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalInput, GetsBackspaceAndALocalExtendedKeyAsItsLowByte) {
  launch_script({"gets 20"});
  type_local(std::string("\x7f") + "ab\x7f" + F1 + "c\r");  // F1 is 256 + 59
  EXPECT_EQ(pty->wait_line("LINE="), "LINE=a;c");
  wait_done();
  EXPECT_EQ(received, "ab\b \b;c\n\r");
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalInput, HotKeysAreServedAndNeverReturned) {
  launch_script({"getc", "getc", "getc"});
  type_local(std::string(F7) + "a");
  EXPECT_EQ(pty->wait_line("KEY="), "KEY=97");
  EXPECT_EQ(pty->text(25, 66, 14), "Time Left:  50");
  type_local(std::string(HOME) + "b");
  EXPECT_EQ(pty->wait_line("KEY="), "KEY=98");
  EXPECT_EQ(pty->text(24, 2, 19), "[F6] Take 5 Minutes");
  type_local(std::string(HOME) + "c");  // Home twice: the caller's facts again
  EXPECT_EQ(pty->wait_line("KEY="), "KEY=99");
  EXPECT_EQ(pty->text(24, 2, 10), "Gail Force");
  wait_done();
  EXPECT_EQ(received, "");  // hot keys are never echoed to the caller
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalInput, CallerKeysAndOtherExtendedKeysAreReturned) {
  launch_script({"key_pressed", "getc", "getc", "key_pressed"});
  EXPECT_EQ(pty->wait_line("PRESSED="), "PRESSED=0");
  send("\xE9");
  EXPECT_EQ(pty->wait_line("KEY="), "KEY=233");
  type_local("\x1b[A");  // Up
  EXPECT_EQ(pty->wait_line("KEY="), "KEY=328");
  wait_done();
  EXPECT_EQ(output.back(), "PRESSED=0");
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalInput, TwelveF6PressesOnASixtyMinuteCallerEndTheDoor) {
  launch_script({"getc"}, 60);
  std::string keys;
  for (int i = 0; i < 12; ++i) keys += F6;
  type_local(keys);
  EXPECT_EQ(pty->wait_exit(), 0);
  read_caller(150);
  EXPECT_EQ(received, std::string(YELLOW) + "\n\rSorry, your time has expired!\n\r" + RESET);
}

TEST_F(TerminalInput, F9EndsTheDoorThroughTheExitRoutine) {
  launch_script({"getc"});
  type_local(F9);
  EXPECT_EQ(pty->wait_exit(), 0);
  read_caller(150);
  EXPECT_EQ(received, RESET);
}

TEST_F(TerminalInput, AWaitingKeyIsReturnedEvenAfterTheLimit) {
  send("k");
  launch_script({"pause 300", "getc", "getc"}, 0);
  EXPECT_EQ(pty->wait_line("KEY="), "KEY=107");
  EXPECT_EQ(pty->wait_exit(), 0);
  read_caller(150);
  EXPECT_EQ(received, std::string(YELLOW) + "\n\rSorry, your time has expired!\n\r" + RESET);
}

TEST_F(TerminalInput, LostCarrierEndsTheDoorQuietly) {
  launch_script({"getc"});
  shutdown(caller, SHUT_RDWR);
  EXPECT_EQ(pty->wait_exit(), 0);
  EXPECT_EQ(pty->wait_line("KEY="), "");
}

TEST_F(TerminalInput, IdleCallerIsDisconnected) {
  if (std::string(FAKETIME_LIBRARY).empty()) GTEST_SKIP() << "libfaketime not installed";
  launch_script({"getc"}, 45, fast_clock());
  EXPECT_EQ(pty->wait_exit(), 0);
  read_caller(150);
  EXPECT_EQ(received, std::string(YELLOW) + "\n\rKeyboard input time has expired!\n\r" + RESET);
}

TEST_F(TerminalInput, HotKeyStartsTheIdleCountAfresh) {
  if (std::string(FAKETIME_LIBRARY).empty()) GTEST_SKIP() << "libfaketime not installed";
  const auto begin = std::chrono::steady_clock::now();
  launch_script({"getc"}, 45, fast_clock());
  // One idle minute (61 s at 120 times) has passed, and a second is near.
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  type_local(F7);
  const auto pressed = std::chrono::steady_clock::now();
  EXPECT_EQ(pty->wait_exit(), 0);
  // Three fresh idle minutes, 183 s of the fast clock, after the key: a
  // count kept from before it would have ended the door half a second after
  // the key.
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - pressed);
  EXPECT_GE(after.count(), 1400)
      << "since start "
      << std::chrono::duration_cast<std::chrono::milliseconds>(pressed - begin).count();
  read_caller(150);
  EXPECT_EQ(count_of(received, "Keyboard input time has expired!"), 1u);
}

// ---- file display -----------------------------------------------------------

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

std::string sent_lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n\r";
  return text;
}

constexpr char PROMPT[] = "<N>onstop or <ENTER> for more? ";
const std::string ERASE = "\r" + std::string(31, ' ') + "\r";
constexpr char BREAK_PROMPT[] = "<S>top, <N>onstop or <ENTER> for more? ";
const std::string BREAK_ERASE = "\r" + std::string(39, ' ') + "\r";

TEST_F(TerminalInput, TwentyTwoLineFileShowsThePromptOnce) {
  testkit::write_file(dir / "SHORT.TXT", numbered_lines(22));
  launch_script({"display C:\\SHORT.TXT"});
  ASSERT_TRUE(wait_caller(PROMPT));
  send("x\r");  // other keys are ignored
  wait_done();
  EXPECT_EQ(received, sent_lines(1, 22) + PROMPT + ERASE);
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalInput, NonstopAnswerShowsTheRest) {
  testkit::write_file(dir / "LONG.TXT", numbered_lines(60));
  launch_script({"display C:\\LONG.TXT", "display C:\\NOSUCH.TXT"});
  ASSERT_TRUE(wait_caller(PROMPT));
  send("n");
  wait_done();
  EXPECT_EQ(received, sent_lines(1, 22) + PROMPT + ERASE + sent_lines(23, 60));
  EXPECT_EQ(output, (Lines{"DISPLAYED", "DISPLAYED"}));  // a missing file shows nothing
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalInput, BreakablePromptGoesOnWithEnter) {
  testkit::write_file(dir / "LONG.TXT", numbered_lines(30));
  launch_script({"display_break C:\\LONG.TXT"});
  ASSERT_TRUE(wait_caller(BREAK_PROMPT));
  send("\r");
  ASSERT_TRUE(wait_caller("line 30"));
  wait_done();
  EXPECT_EQ(received, sent_lines(1, 22) + BREAK_PROMPT + BREAK_ERASE + sent_lines(23, 30));
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalInput, BreakableStopsOnSAtThePrompt) {
  testkit::write_file(dir / "LONG.TXT", numbered_lines(30));
  launch_script({"display_break C:\\LONG.TXT"});
  ASSERT_TRUE(wait_caller(BREAK_PROMPT));
  send("s");
  wait_done();
  EXPECT_EQ(received, sent_lines(1, 22) + BREAK_PROMPT + BREAK_ERASE);
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalInput, BreakableStopsOnABlank) {
  testkit::write_file(dir / "BIG.TXT", numbered_lines(20000));
  send("q ");  // the q is read and thrown away, the blank stops
  launch_script({"display_break C:\\BIG.TXT"});
  wait_done();
  ASSERT_GE(received.size(), 5u);
  EXPECT_EQ(received.substr(received.size() - 2 - sizeof RESET + 1), std::string("\n\r") + RESET);
  EXPECT_EQ(count_of(received, "line 20000"), 0u);
  EXPECT_EQ(finish(), 0);
}

// ---- detection ----------------------------------------------------------------

TEST_F(TerminalInput, DetectAnsiWhenTheTerminalAnswers) {
  send("junk");  // waiting bytes are thrown away first
  launch_script({"pause 200", "detect_ansi", "getc"});
  ASSERT_TRUE(wait_caller("\x1b[6n"));
  send("\x1b[12;40R");
  EXPECT_EQ(pty->wait_line("ANSI="), "ANSI=1");
  send("z");  // the answer's rest is gone: the next key is this one
  EXPECT_EQ(pty->wait_line("KEY="), "KEY=122");
  wait_done();
  EXPECT_EQ(received, "\x1b[6n\b \b\b \b\b \b\b \b");  // nothing of it on the local screen
  EXPECT_EQ(pty->text(1, 1, 10), std::string(10, ' '));
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalInput, DetectAnsiAndRipWithoutAnswer) {
  launch_script({"detect_ansi", "detect_rip"});
  ASSERT_TRUE(wait_caller("\x1b[6n"));
  send("x");  // not an ESC: no ANSI terminal
  EXPECT_EQ(pty->wait_line("ANSI="), "ANSI=0");
  EXPECT_EQ(pty->wait_line("RIP="), "RIP=0");  // three seconds of silence
  wait_done();
  EXPECT_EQ(received, "\x1b[6n\b \b\b \b\b \b\b \b\x1b[!\b \b\b \b\b \b");
  EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalInput, DetectRipWhenTheTerminalAnswers) {
  launch_script({"detect_rip"});
  ASSERT_TRUE(wait_caller("\x1b[!"));
  send("RIPSCRIP015400");
  EXPECT_EQ(pty->wait_line("RIP="), "RIP=1");
  wait_done();
  EXPECT_EQ(finish(), 0);
}

// ---- repaint ------------------------------------------------------------------

TEST_F(TerminalInput, RepaintStopsTwoCellsShortOfTheLastRow) {
  launch_script({"repaint"});
  wait_done();
  // Three cells in 0x07, then 0x1E: two colour changes, 23 * 80 - 2 cells.
  EXPECT_EQ(count_of(received, "\x1b["), 2u);
  EXPECT_EQ(received.substr(0, 13), std::string("\x1b[0;37;40m") + "ABC");
  EXPECT_EQ(received.size(), 10u + 12u + 23u * 80u - 2u);
  CallerScreen screen;
  screen.feed(received);
  EXPECT_EQ(screen.text(1, 1, 5), "ABCDE");
  EXPECT_EQ(screen.text(23, 77, 4), std::string(1, static_cast<char>('A' + (22 * 80 + 76) % 26)) +
                                        static_cast<char>('A' + (22 * 80 + 77) % 26) + "  ");
  EXPECT_EQ(screen.cursor_row(), 23);
  const ptytest::Cell local = pty->cell(2, 1);
  EXPECT_EQ(local.fg, ptytest::expected_cell('A', 0x1E).fg);
  EXPECT_EQ(pty->text(23, 79, 2), "  ");
  EXPECT_EQ(finish(), 0);
}

}  // namespace
