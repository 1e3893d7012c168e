// The sysop's breaks into a door: the built-in chat (F10) and the DOS shell
// (Alt+D), through the real probe door with the caller on a socketpair and
// the console on a pseudo-terminal, both read by libvterm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "testkit/door_probe_fixture.h"

namespace ptytest {
namespace {

constexpr const char *KEY_F10 = "\x1b[21~";
// Written as two literals because a hex escape takes in all hex digits that follow: "\x1bd" would
// be read as one character, 0x1BD, not as ESC and then "d".
constexpr const char *KEY_ALT_D =
    "\x1b"
    "d";
constexpr const char *WHITE = "\x1b[0;1;37;40m";
constexpr const char *CYAN = "\x1b[0;1;36;40m";

// text() gives a row at a fixed width, so rows are compared without their right-hand padding. NULs
// go too, and a wholly blank row becomes "", which is how the expected rows below name an empty
// one.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// One thing typed: by the sysop at the console or by the caller on the line;
// the next is typed once the caller has received `until` since the chat began.
struct Typed {
  bool caller;
  std::string bytes;
  // Empty means don't wait. Console and line are separate channels, so where the order between the
  // two sides matters the earlier event needs a text here. The search covers the whole chat so
  // far: a text that has already been received once is found at once.
  std::string until;
};

Typed by_sysop(std::string bytes, std::string until = "") {
  return Typed{false, std::move(bytes), std::move(until)};
}

Typed by_caller(std::string bytes, std::string until = "") {
  return Typed{true, std::move(bytes), std::move(until)};
}

// Cells run row by row, 80 to a row, starting at row 1, column 1. differences() turns an index
// back into a position on that assumption, so both picture functions must keep this layout. Row
// and column of the cursor count from 1.
struct ScreenPicture {
  std::vector<Cell> cells;
  int row = 0;
  int column = 0;
};

using Rows = std::vector<std::pair<int, std::string>>;

// `texts` on consecutive rows from `first`.
Rows rows_from(int first, const std::vector<std::string> &texts) {
  Rows rows;
  for (const std::string &text : texts) rows.emplace_back(first++, text);
  return rows;
}

// A cell never written shows as a grey blank on black, as one written so.
Cell shown(Cell c) {
  if (c.ch == 0) c.ch = ' ';
  if (c.fg == -1) c.fg = 7;
  if (c.bg == -1) c.bg = 0;
  return c;
}

// Character, the two colours and blinking are what counts; other fields of a cell don't make a
// difference. Both sides go through shown() first, so an untouched cell equals a grey blank that
// was really sent.
bool same_cell(const Cell &a, const Cell &b) {
  const Cell x = shown(a);
  const Cell y = shown(b);
  return x.ch == y.ch && x.fg == y.fg && x.bg == y.bg && x.blink == y.blink;
}

class DoorSysop : public DoorProbeTest {
 protected:
  // A door that painted some coloured text and waits for a key.
  void start_painted(const DoorCaller &who, const std::string &after = "getc",
                     const std::vector<std::string> &env = {}) {
    // The steps are joined with "|", and `after` continues the list behind the last puts. The text
    // leaves "> " in columns 1 and 2 of row 3, so the cursor rests at row 3, column 3: the
    // "\x1b[3;3H" that later tests wait for.
    write_bbs(who);
    start(
        "color 14 1|puts Hello there|color 12 0|puts \nsecond line, red\n|color 10 0|puts "
        "> |" +
            after,
        {}, "", "", true, env);
    ASSERT_TRUE(caller.wait_for("> "));
    // The two sides receive the text separately. Waiting for both means a picture taken right
    // after this shows the finished screen on either side.
    ASSERT_TRUE(door->wait_for([this] { return door->text(3, 1, 2) == "> "; }));
  }

  size_t chat_start = 0;  // the caller's bytes before the chat's first key

  // Events are sent in order, each to its own channel. A failed ASSERT leaves this function but
  // not the test that called it, so the test's own checks still run afterwards.
  void type(const std::vector<Typed> &events) {
    for (const Typed &e : events) {
      if (e.caller) {
        caller.send(e.bytes);
      } else {
        door->type(e.bytes);
      }
      if (e.until.empty()) continue;
      // The loop pumps the caller's side until the text turns up, at most 500 times, so a missing
      // echo fails the assertion below and does not hang the test.
      for (int i = 0; i < 500 && caller.bytes().find(e.until, chat_start) == std::string::npos;
           ++i) {
        caller.pump(20);
      }
      ASSERT_NE(caller.bytes().find(e.until, chat_start), std::string::npos) << e.until;
    }
  }

  void open_split_chat() {
    door->type(KEY_F10);
    ASSERT_TRUE(door->wait_screen(11, 33, "[ Chat Mode ]"));
    // These are the last bytes of the frame: the closing bracket, the cursor to the top left and
    // the sysop's white. Counting chat_start from here keeps the frame out of later searches;
    // otherwise waiting for an echoed "a" would succeed at once on the one in "Chat Mode".
    ASSERT_TRUE(caller.wait_for(std::string(" Chat Mode \x1b[0;1;33;40m]\x1b[1;1H") + WHITE));
    chat_start = caller.bytes().size();
  }

  // Waits until both screens hold `rows` (trailing blanks not counted).
  bool panes_show(const Rows &rows) {
    const auto matches = [&](bool of_caller) {
      for (const auto &[row, expected] : rows) {
        const std::string text = of_caller ? caller.text(row, 1, 80) : door->text(row, 1, 80);
        if (trimmed(text) != expected) return false;
      }
      return true;
    };
    // The console's result is kept rather than returned early, so the caller's screen is pumped
    // and given its chance too. Each side may lag behind the keys, hence a retry for both before
    // the verdict.
    const bool local = door->wait_for([&] { return matches(false); });
    for (int i = 0; i < 500 && !matches(true); ++i) caller.pump(20);
    return local && matches(true);
  }

  // Takes 23 rows of 80, 1840 cells, from what has been received so far. Wait for the expected
  // output before calling it, or the picture may show a half-drawn screen.
  ScreenPicture caller_picture() {
    ScreenPicture p;
    for (int row = 1; row <= 23; ++row) {
      for (int column = 1; column <= 80; ++column) p.cells.push_back(caller.cell(row, column));
    }
    p.row = caller.cursor_row();
    p.column = caller.cursor_column();
    return p;
  }

  ScreenPicture console_picture() {
    ScreenPicture p;
    for (int row = 1; row <= 23; ++row) {
      for (int column = 1; column <= 80; ++column) p.cells.push_back(door->cell(row, column));
    }
    p.row = door->cursor_row();
    p.column = door->cursor_column();
    return p;
  }

  // The cells that differ between two pictures, as "row,column" texts;
  // the last two cells of row 23 left out when `caller_screen`.
  static std::vector<std::string> differences(const ScreenPicture &a, const ScreenPicture &b,
                                              bool caller_screen) {
    // Positions are collected instead of a plain yes or no, so that a failed comparison with an
    // empty list prints where the screens differ. Index 0 is "1,1", 80 is "2,1" and 1839 is
    // "23,80". `b` must hold at least as many cells as `a`.
    std::vector<std::string> out;
    for (size_t i = 0; i < a.cells.size(); ++i) {
      const int row = static_cast<int>(i) / 80 + 1;
      const int column = static_cast<int>(i) % 80 + 1;
      if (caller_screen && row == 23 && column >= 79) continue;
      if (!same_cell(a.cells[i], b.cells[i])) {
        out.push_back(std::to_string(row) + "," + std::to_string(column));
      }
    }
    return out;
  }
};

struct SplitCase {
  const char *name;
  std::vector<Typed> typed;
  Rows rows;       // on both screens
  int cursor_row;  // the console's cursor afterwards
  int cursor_column;
};

std::vector<SplitCase> split_cases() {
  std::vector<Typed> ten_sysop;
  std::vector<Typed> ten_caller;
  for (int i = 1; i <= 10; ++i) {
    ten_sysop.push_back(by_sysop("line " + std::to_string(i) + "\r"));
    ten_caller.push_back(by_caller("row " + std::to_string(i) + "\r"));
  }
  ten_sysop.push_back(by_sysop("next"));
  ten_caller.push_back(by_caller("more"));
  // Text uses columns 1 to 79. After 75 letters and a blank, "bcd" fills columns 77 to 79 and "e"
  // no longer fits, so the whole word moves to row 2 and the cursor ends in column 5. With no
  // blank to break at, the 80th key alone starts the next row. In "x\b\bY" the first Backspace
  // removes the x, the second finds column 1 and does nothing, so Y stands in column 1. Where both
  // sides type, the cursor ends in the pane of whoever typed last.
  return {
      {"eighty_keys_without_blank_break_after_79",
       {by_sysop(std::string(79, 'a') + "b")},
       rows_from(1, {std::string(79, 'a'), "b"}),
       2,
       2},
      {"blank_at_79_starts_a_new_row",
       {by_sysop(std::string(78, 'a') + " c")},
       rows_from(1, {std::string(78, 'a'), "c"}),
       2,
       2},
      {"word_wrap_carries_the_last_word",
       {by_sysop(std::string(75, 'a') + " bcde")},
       rows_from(1, {std::string(75, 'a'), "bcde"}),
       2,
       5},
      {"caller_word_wraps_in_his_pane",
       {by_caller(std::string(70, 'x') + " yyyyyyyyyzz")},
       rows_from(12, {std::string(70, 'x'), "yyyyyyyyyzz"}),
       13,
       12},
      {"ten_sysop_rows_scroll_keeping_four", ten_sysop,
       rows_from(1, {"line 7", "line 8", "line 9", "line 10", "next", "", "", "", "", ""}), 5, 5},
      {"ten_caller_rows_scroll_keeping_four", ten_caller,
       rows_from(12, {"row 7", "row 8", "row 9", "row 10", "more", "", "", "", "", ""}), 16, 5},
      {"sides_alternate",
       {by_sysop("P", "P"), by_caller("Q", "Q"), by_sysop("R", "R"), by_caller("S", "S")},
       {{1, "PR"}, {2, ""}, {12, "QS"}, {13, ""}},
       12,
       3},
      {"backspace_at_column_one_does_nothing",
       {by_sysop("\b"), by_sysop("x\b\bY", "Y"), by_caller("\bq")},
       {{1, "Y"}, {12, "q"}},
       12,
       2},
      {"f10_again_does_nothing", {by_sysop(KEY_F10), by_sysop("z")}, {{1, "z"}, {12, ""}}, 1, 2},
  };
}

class SplitChat : public DoorSysop, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitChat, TypingOnBothScreens) {
  const SplitCase &c = GetParam();
  start_painted({});
  open_split_chat();
  type(c.typed);
  // Comes before the cursor checks because it waits for the typed text to appear on both sides;
  // the cursors are read once, without a retry.
  EXPECT_TRUE(panes_show(c.rows)) << door->text(c.rows[0].first, 1, 80) << "|"
                                  << caller.text(c.rows[0].first, 1, 80);
  // One expected position serves both screens: console and caller must agree on where the cursor
  // stands, whichever side typed last.
  EXPECT_EQ(door->cursor_row(), c.cursor_row);
  EXPECT_EQ(door->cursor_column(), c.cursor_column);
  EXPECT_EQ(caller.cursor_row(), c.cursor_row);
  EXPECT_EQ(caller.cursor_column(), c.cursor_column);
  // Each pane in its colour: the sysop's white, the caller's light cyan.
  for (const auto &[row, text] : c.rows) {
    // An empty row has no typed character whose colour could be checked.
    if (text.empty()) continue;
    const uint8_t attribute = row <= 10 ? 0x0F : 0x0B;
    // The expected cell is built from the character actually found, so this compares colours
    // alone; panes_show() has already dealt with the text. Rows 1 to 10 are the sysop's pane, and
    // the caller's begins at row 12.
    EXPECT_TRUE(same_cell(door->cell(row, 1), expected_cell(door->cell(row, 1).ch, attribute)))
        << "row " << row;
  }
  // F10 during the chat drew nothing again.
  EXPECT_EQ(caller.bytes().find('\f'), caller.bytes().rfind('\f'));
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitChat, ::testing::ValuesIn(split_cases()),
                         [](const auto &test) { return std::string(test.param.name); });

TEST_F(DoorSysop, SplitChatFrameAndColoursAsTheCallerGetsThem) {
  start_painted({});
  const size_t before = caller.bytes().size();
  open_split_chat();
  type({by_sysop("a", "a"), by_caller("b", "b"), by_sysop("c", "c")});
  const std::string sent = caller.bytes().substr(before);
  // Row 11 divides the panes: a full line of 80, then the 13 characters of "[ Chat Mode ]" written
  // over it from column 33. The frame ends with the cursor at the top left in white, ready for the
  // sysop's first key.
  const std::string frame =
      std::string("\x0C\x1b[2J\x1b[11;1H\x1b[0;1;33;40m") + std::string(80, '\xCD') +
      "\x1b[11;33H\x1b[0;1;33;40m[\x1b[0;1;32;40m Chat Mode \x1b[0;1;33;40m]" + "\x1b[1;1H" + WHITE;
  EXPECT_EQ(sent.substr(0, frame.size()), frame);
  // The first "a" needs no prefix, as the frame left colour and cursor right for it. Each change
  // of side then sends the colour and the position of that pane: "c" goes to column 2 of row 1,
  // behind the "a".
  EXPECT_EQ(sent.substr(frame.size()),
            std::string("a") + CYAN + "\x1b[12;1Hb" + WHITE + "\x1b[1;2Hc");
}

TEST_F(DoorSysop, EscapeRestoresBothScreensAndTheDoorGoesOn) {
  start_painted({}, "getc|getc");
  const ScreenPicture caller_before = caller_picture();
  const ScreenPicture console_before = console_picture();
  open_split_chat();
  // The chat has to overwrite the painted rows for the restoring to mean anything. The 90 letters
  // run past one row, and the wait ends at the first ten; the Escape typed next still comes after
  // the rest, on the same console.
  type({by_sysop("hello caller", "caller"), by_caller("hi sysop\r", "hi sysop"),
        by_sysop(std::string("\r").append(90, 'w'), std::string(10, 'w'))});
  door->type("\x1b");
  ASSERT_TRUE(door->wait_for([this] { return door->text(1, 1, 11) == "Hello there"; }));
  ASSERT_TRUE(caller.wait_for("\x1b[3;3H"));  // the cursor sent back to where it was
  caller.pump(200);
  // The text of row 1 can be back before the cursor is, so the cursor gets a wait of its own
  // before the pictures are compared.
  ASSERT_TRUE(door->wait_for([&] {
    return door->cursor_row() == console_before.row &&
           door->cursor_column() == console_before.column;
  }));
  EXPECT_EQ(differences(caller_before, caller_picture(), true), std::vector<std::string>{});
  EXPECT_EQ(differences(console_before, console_picture(), false), std::vector<std::string>{});
  EXPECT_EQ(caller.cursor_row(), caller_before.row);
  EXPECT_EQ(caller.cursor_column(), caller_before.column);
  EXPECT_EQ(door->cursor_row(), console_before.row);
  EXPECT_EQ(door->cursor_column(), console_before.column);
  // One key from each side, one getc for each: both inputs must work again after the chat.
  caller.send("Q");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=81");
  door->type("x");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=120");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(DoorSysop, LineChatForAPlainCaller) {
  DoorCaller plain;
  // Without ANSI there is no split screen: F10 opens the chat that prints line by line.
  plain.ansi = false;
  write_bbs(plain);
  start("puts Before the chat|getc");
  ASSERT_TRUE(caller.wait_for("Before the chat"));
  door->type(KEY_F10);
  ASSERT_TRUE(caller.wait_for("\n\rChat mode entered..........\n\r"));
  caller.send(
      "\x1b"
      "x");  // the caller's ESC is printed, the chat goes on
  ASSERT_TRUE(caller.wait_for("\x1bx"));
  door->type(std::string("\r").append(75, 'a').append(" bcde"));
  // The first attempt prints just "bcd" before it is erased again, so "bcde" in one piece appears
  // once the word has been carried to the new line.
  ASSERT_TRUE(caller.wait_for("bcde"));
  door->type("\b");
  ASSERT_TRUE(caller.wait_for("bcde\b \b"));
  door->type("\x1b");
  ASSERT_TRUE(
      caller.wait_for("Chat mode ended..........\n\r\x0C"
                      "Before the chat \b \b"));
  caller.send("Q");  // the door's wait goes on after the chat
  EXPECT_EQ(door->wait_line("KEY="), "KEY=81");
  const std::string all = caller.bytes();
  const size_t entered = all.find("Chat mode entered");
  // Must hold before the subtraction below: npos minus 2 would be a position far past the end, and
  // substr would throw.
  ASSERT_NE(entered, std::string::npos);
  // The sysop's single Enter, following the caller's text, gives two line breaks. Then "bcd" is
  // wiped by three "\b \b", a blank and a line break follow, and the whole word is printed anew.
  // At the end the door's own line is printed again after a form feed, so the caller sees where he
  // was.
  EXPECT_EQ(all.substr(entered - 2),
            std::string("\n\rChat mode entered..........\n\r") + "\x1bx" + "\n\r\n\r" +
                std::string(75, 'a') + " bcd" + "\b \b\b \b\b \b \n\r" + "bcde" + "\b \b" +
                "\n\rChat mode ended..........\n\r" + "\x0C" + "Before the chat \b \b");
}

// The parameter is the caller's ANSI setting: true leads to the split screen, false to the line
// chat.
class LostCarrier : public DoorSysop, public ::testing::WithParamInterface<bool> {};

// The split screen notices it while idle too, not only at the next key.
TEST_P(LostCarrier, EndsTheChatAndTheDoorCleanly) {
  DoorCaller who;
  who.ansi = GetParam();
  write_bbs(who);
  start("getc");
  door->type(KEY_F10);
  // Hanging up before this text arrives might hit the door's getc instead of the chat.
  ASSERT_TRUE(caller.wait_for(who.ansi ? " Chat Mode " : "Chat mode entered"));
  caller.hang_up();
  EXPECT_EQ(door->wait_exit(), 0);
  EXPECT_FALSE(door->alt_screen());
  const termios now = door->terminal_modes();
  EXPECT_EQ(now.c_lflag, door->initial_modes().c_lflag);
  EXPECT_EQ(now.c_iflag, door->initial_modes().c_iflag);
}

INSTANTIATE_TEST_SUITE_P(Chats, LostCarrier, ::testing::Bool(),
                         [](const auto &test) { return test.param ? "split" : "line"; });

}  // namespace
}  // namespace ptytest

namespace ptytest {
namespace {

class DoorShell : public DoorSysop {
 protected:
  // The console row holding `text` anywhere on its 25 rows, 0 when none.
  int console_row_of(const std::string &text) {
    // All 25 rows, unlike the 23 of the pictures, since the shell writes on the terminal's own
    // screen. Rows count from 1, which leaves 0 free to mean not found.
    for (int row = 1; row <= 25; ++row) {
      if (door->text(row, 1, 80).find(text) != std::string::npos) return row;
    }
    return 0;
  }

  bool console_shows(const std::string &text) {
    return door->wait_for([&] { return console_row_of(text) != 0; });
  }

  // Waits until the door's screen is back on both sides, then compares it
  // with the pictures taken before the break.
  void expect_screens_back(const ScreenPicture &caller_before,
                           const ScreenPicture &console_before) {
    // The cursor's old place, just behind the "> " that start_painted() printed, so this works
    // with doors started that way.
    ASSERT_TRUE(caller.wait_for("\x1b[3;3H"));
    // Screen, text and cursor are tested together in one wait, because they need not come back at
    // the same moment.
    ASSERT_TRUE(door->wait_for([&] {
      return door->alt_screen() && door->text(1, 1, 11) == "Hello there" &&
             door->cursor_row() == console_before.row &&
             door->cursor_column() == console_before.column;
    }));
    caller.pump(100);
    EXPECT_EQ(differences(caller_before, caller_picture(), true), std::vector<std::string>{});
    EXPECT_EQ(differences(console_before, console_picture(), false), std::vector<std::string>{});
    EXPECT_EQ(caller.cursor_row(), caller_before.row);
    EXPECT_EQ(caller.cursor_column(), caller_before.column);
  }
};

std::string current_directory() {
  char where[4096];
  return getcwd(where, sizeof where) != nullptr ? where : "";
}

TEST_F(DoorShell, AltDRunsTheSysopsShellAndTheDoorComesBackIntact) {
  // The directory the test runs in, which the door is expected to share; it is not the HOME handed
  // to the shell below, which is the fixture's directory.
  const std::string home = current_directory();
  // The first getc is interrupted by the shell and later gets "x"; cwd then reports the door's
  // directory, and the other two take "y" and "z".
  start_painted({}, "getc|cwd|getc|getc", {"SHELL=/bin/sh", "HOME=" + dir.path()});
  const ScreenPicture caller_before = caller_picture();
  const ScreenPicture console_before = console_picture();
  const size_t before = caller.bytes().size();
  door->type(KEY_ALT_D);
  ASSERT_TRUE(caller.wait_for("\x1b[0;1;33;40m\n\rYour sysop has dropped to DOS.....\n\r"));
  ASSERT_TRUE(console_shows("Type EXIT to return to the door....."));
  EXPECT_FALSE(door->alt_screen());  // the terminal's own screen, for the shell

  door->type("pwd\r");
  ASSERT_TRUE(door->wait_for([&] {
    for (int row = 1; row <= 25; ++row) {
      // The whole row must match, so a prompt or the echoed command doesn't count as the answer.
      if (trimmed(door->text(row, 1, 80)) == home) return true;
    }
    return false;
  }));
  // The caller types while the sysop is away: held for the door.
  caller.send("xyz");
  // $$ is the shell's own process number, so this lists what the shell itself has open. The sed
  // part cuts each line down to something like "FD 0 /dev/pts/5", which the loop below can take
  // apart.
  door->type("ls -l /proc/$$/fd | sed 's/.* \\([0-9]*\\) -> /FD \\1 /'\r");
  ASSERT_TRUE(console_shows("FD 2 "));
  std::vector<std::string> descriptors;
  std::string terminal;
  for (int row = 1; row <= 25; ++row) {
    const std::string text = trimmed(door->text(row, 1, 80));
    // Rows must begin with "FD ", which passes over the echoed command with the same letters
    // inside it. For "FD 2 /dev/pts/5" the blank after the number is at index 4, giving "2" and
    // "/dev/pts/5".
    if (text.rfind("FD ", 0) != 0) continue;
    descriptors.push_back(text.substr(3, text.find(' ', 3) - 3));
    const std::string target = text.substr(text.find(' ', 3) + 1);
    if (terminal.empty()) terminal = target;
    EXPECT_EQ(target, terminal) << text;  // every one of them the terminal
  }
  // Exactly the three standard ones: a fourth would mean the shell had inherited something else
  // from the door, such as the caller's line.
  EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(terminal.rfind("/dev/pts/", 0), 0u) << terminal;

  // A change of directory inside the shell must not carry over: the CWD= line below still expects
  // the old one.
  door->type("cd /tmp\r");
  // In capitals, as the notice on the screen spells it, although the shell's own command is lower
  // case; the job control test uses "Exit".
  door->type("EXIT\r");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=120");
  EXPECT_EQ(door->wait_line("CWD="), "CWD=" + home);
  EXPECT_EQ(door->wait_line("KEY="), "KEY=121");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=122");
  expect_screens_back(caller_before, console_before);
  // Nothing of the shell reached the caller.
  EXPECT_EQ(caller.bytes().find("Type EXIT", before), std::string::npos);
  EXPECT_EQ(caller.bytes().find("/proc", before), std::string::npos);
  caller.send("q");
  EXPECT_EQ(door->wait_exit(), 0);
}

// The usual set-up: the console is the door's controlling terminal, so the
// shell has job control and the terminal's foreground must come back.
TEST_F(DoorShell, OnTheControllingTerminalTheShellHasJobControl) {
  // Started by hand, because the console has to be made the controlling terminal through
  // PtyOptions.
  write_bbs({});
  PtyOptions options;
  options.controlling = true;
  options.env = {caller.env(), "DOOR_PROBE_STEPS=getc|getc", "SHELL=/bin/sh", "HOME=" + dir.path()};
  door = std::make_unique<PtyConsole>(testkit::bin("door_input_probe"),
                                      std::vector<std::string>{config_path()}, options);
  caller.release_door_end();
  ASSERT_FALSE(door->wait_line("READY ").empty()) << door->errors();
  door->type(KEY_ALT_D);
  ASSERT_TRUE(console_shows("Type EXIT to return to the door....."));
  door->type("sleep 30 &\r");
  door->type("jobs; echo $((6*7))\r");
  // The typed line holds the sum and not its result, so its echo can't satisfy the wait. The check
  // below needs the shell to have started, or a missing message would prove nothing.
  ASSERT_TRUE(console_shows("42"));
  EXPECT_EQ(console_row_of("job control turned off"), 0);
  // Ends the background sleep first, so that it does not outlive the shell.
  door->type("kill %1; Exit\r");
  ASSERT_TRUE(door->wait_for([this] { return door->alt_screen(); }));
  caller.send("k");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=107");
  door->type("j");  // the door reads its terminal again: it has the foreground
  EXPECT_EQ(door->wait_line("KEY="), "KEY=106");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(DoorShell, AShellThatCannotStartLeavesTheDoorAsItWas) {
  testkit::make_dirs(dir / "empty");
  // PATH names just an empty directory, so no shell can be found by its name there either.
  start_painted({}, "getc", {"SHELL=/nonexistent/shell", "PATH=" + dir / "empty"});
  const ScreenPicture caller_before = caller_picture();
  const ScreenPicture console_before = console_picture();
  door->type(KEY_ALT_D);
  // The caller is told before the shell is tried, so the notice arrives even when none starts, and
  // his screen must be restored all the same.
  ASSERT_TRUE(caller.wait_for("Your sysop has dropped to DOS.....\n\r"));
  expect_screens_back(caller_before, console_before);
  caller.send("k");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=107");
  EXPECT_EQ(door->wait_exit(), 0);
}

}  // namespace
}  // namespace ptytest
