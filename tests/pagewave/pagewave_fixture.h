// A sample BBS with PAGEWAVE linked into its program directory, and one run
// of the door with a caller on the line and the sysop at a console.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/caller_line.h"
#include "testkit/pty_console.h"
#include "testkit/testkit.h"

namespace pwtest {

// The environment that runs a program at `date` ("YYYY-MM-DD hh:mm:ss"),
// the clock then going on from there (`speed` times as fast).
std::vector<std::string> faketime(const std::string &date, int speed = 1);

class Pagewave : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  std::string program;  // the link in the program directory
  std::string config;

  void SetUp() override;
  std::string door_file(const std::string &name) const;  // in the program directory
  // The usage and option runs that end before the door starts.
  testkit::RunResult run_plain(const std::vector<std::string> &args);
};

// One run: the caller on a socketpair, the console on a pseudo-terminal.
struct DoorRun {
  DoorRun(const std::string &program, const std::vector<std::string> &args,
          const std::vector<std::string> &env, bool answer_ansi = true);

  // The caller's terminal answers the cursor position request.
  void answer_ansi();
  // Waits until the chat screen stands on both screens.
  bool wait_chat();
  // The chat with the log on (Alt+L) and "sysop waits" and "caller waits"
  // typed into the panes; false when any of it does not show.
  bool chat_logging_with_lines();
  // Waits until the caller has been sent `text` after byte `from`.
  bool wait_caller_bytes(size_t from, const std::string &text);
  // A key typed at the console; ESC letter is Alt+letter.
  void sysop(const std::string &keys) { console->type(keys); }
  // Text of the caller's screen and of the sysop's (UTF-8 glyphs).
  std::string caller_row(int row, int column = 1, int length = 80) const {
    return caller.text(row, column, length);
  }
  std::string sysop_row(int row, int column = 1, int length = 80) const {
    return console->text(row, column, length);
  }
  // Waits for `text` at the place on the caller's screen and on the console.
  bool wait_both(int row, int column, const std::string &caller_text,
                 const std::string &sysop_text);
  bool wait_caller_screen(int row, int column, const std::string &text);
  // The console's cells from the place on hold `text` (UTF-8, one glyph a cell).
  bool wait_sysop(int row, int column, const std::string &text);

  ptytest::CallerLine caller;
  std::unique_ptr<ptytest::PtyConsole> console;
};

// Bytes of a DOS text log: every "\r\n" of a record is stored as CR CR LF.
std::string dos_text(const std::string &text);

// The chats' clock, and CHAT.LOG's opening and closing records at it.
inline constexpr const char *AT_NINE = "2026-03-07 09:05:00";
inline const std::string OPENED =
    "\r\n*************************************\r\nLog opened at  9:05am on 03/07/2026";
inline const std::string CLOSED = "\r\nLog closed at  9:05am on 03/07/2026";

}  // namespace pwtest
