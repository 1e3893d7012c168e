// The split-screen chat: typing into the panes with wrap and scrolling, the
// screen's fixed parts, the sysop's hot keys and CHAT.LOG byte for byte.
#include <ostream>
#include <string>
#include <vector>

#include "pagewave_fixture.h"

namespace {

using pwtest::AT_NINE;
using pwtest::CLOSED;
using pwtest::DoorRun;
using pwtest::faketime;
using pwtest::OPENED;
using pwtest::Pagewave;

// Drives the door through two emulated terminals, the caller's line and the sysop's console, and
// checks what both screens show and which bytes CHAT.LOG holds. A test starts a run with the clock
// set to a fixed time, types from either side and waits for a pane to settle before it goes on.
// The caller's pane starts at row 11 and the sysop's at row 2, both at column 2 and eight rows
// high. The log is compared after the door has exited, because the closing record and a line still
// being typed are written at the end.
const std::string BOX = "\xE2\x94\xA4";      // the tab's left edge
const std::string BOX_END = "\xE2\x94\x9C";  // and its right one
const std::string LOGGING = BOX + "Logging" + BOX_END;

// Only trailing blanks go, so a row of blanks equals a missing one, while the leading blank of "
// w" still counts.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The chat with the sysop at the console; the log switched on first.
class Chat : public Pagewave {
 protected:
  // A pointer, so that a test can call start() again for a second chat. The new door is launched
  // before the old run is destroyed, so the first one must have exited by then.
  std::unique_ptr<DoorRun> run;

  void start(bool log, const std::vector<std::string> &extra = {}) {
    std::vector<std::string> args{config};
    args.insert(args.end(), extra.begin(), extra.end());
    run = std::make_unique<DoorRun>(program, args, faketime(AT_NINE));
    ASSERT_TRUE(run->wait_chat()) << run->console->errors();
    if (log) toggle_log(true);
  }
  // The key only flips the state, so `on` names the state expected afterwards and has to fit the
  // one before. Waiting for the nine cells from column 71, the tab or the plain frame, keeps the
  // next keys from overtaking the switch.
  void toggle_log(bool on) {
    run->sysop("\x1bl");
    ASSERT_TRUE(run->wait_sysop(1, 71,
                                on ? LOGGING
                                   : std::string(27 / 3 * 0, ' ') +
                                         "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
                                         "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
                                         "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"))
        << run->sysop_row(1);
  }
  // Waits until the pane's rows (from `first_row`) read `rows` on both screens.
  bool wait_pane(int first_row, const std::vector<std::string> &rows) {
    // All eight rows are compared, and those past the end of `rows` must be blank. An empty list
    // thus asserts an empty pane.
    const auto matches = [&](bool caller) {
      for (int i = 0; i < 8; ++i) {
        const std::string want = i < static_cast<int>(rows.size()) ? rows[i] : "";
        const std::string got = rtrim(caller ? run->caller_row(first_row + i, 2, 78)
                                             : run->sysop_row(first_row + i, 2, 78));
        if (got != want) return false;
      }
      return true;
    };
    // The caller's line is pumped between looks so that output can arrive, for at most 500 turns.
    // The console has its own wait, which starts only once the caller's screen matches.
    for (int i = 0; i < 500 && !matches(true); ++i) run->caller.pump(20);
    return matches(true) && run->console->wait_for([&] { return matches(false); });
  }
  // Shows the sysop's copy of the pane for failure messages. The bars make leading blanks and
  // empty rows visible.
  std::string pane_dump(int first_row) const {
    std::string out;
    for (int i = 0; i < 8; ++i) {
      out += '|';
      out += rtrim(run->sysop_row(first_row + i, 2, 78));
      out += "|\n";
    }
    return out;
  }
  std::string log() const { return testkit::read_file(door_file("CHAT.LOG")); }
  // A lone ESC ends the chat. Call this before reading the log: waiting for the exit ensures the
  // last records are in the file.
  void escape() {
    run->sysop("\x1b");
    EXPECT_TRUE(run->caller.wait_for("Returning you to "));
    EXPECT_EQ(run->console->wait_exit(), 0);
  }
};

// The line break comes before the record, so records can be chained after OPENED and followed by
// CLOSED, which brings its own. The result still has to pass through dos_text() before it is
// compared with the file.
std::string line(const std::string &who, const std::string &text) {
  return "\r\n[" + who + "] " + text;
}

// --- Typing -------------------------------------------------------------

struct TypingCase {
  const char *name;
  // A std::string rather than a C string, since the keys of one case contain a NUL.
  std::string keys;
  std::vector<std::string> rows;      // the pane afterwards
  // Lines ended by a wrap count too, with the blanks that replaced the carried word still at their
  // end.
  std::vector<std::string> finished;  // lines logged while typing
  std::string unfinished;             // the line being typed, logged at the end
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the bytes of the struct.
void PrintTo(const TypingCase &c, std::ostream *os) { *os << c.name; }

const std::string A70 = std::string(70, 'a');
// What " bcdefgh" typed after A70 leaves behind: the blank brings the line to 71 and b to g to 77,
// then h is the 78th and carries the word down. The typed blank and six blanked letters make the
// seven blanks here.
const std::string A70_BLANKED = A70 + std::string(7, ' ');

class ChatTyping : public Chat, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(ChatTyping, TheCallersPaneAndTheLog) {
  const TypingCase &c = GetParam();
  start(true);
  run->caller.send(c.keys);
  EXPECT_TRUE(wait_pane(11, c.rows)) << pane_dump(11);
  EXPECT_TRUE(wait_pane(2, {})) << "nothing in the sysop's pane";
  EXPECT_EQ(run->console->bells(), 0) << "a caller's bell is data too";
  escape();
  std::string expected = OPENED;
  for (const std::string &l : c.finished) expected += line("Carol Stone", l);
  // Leaving the chat logs the line being typed as the last record before the closing one.
  if (!c.unfinished.empty()) expected += line("Carol Stone", c.unfinished);
  EXPECT_EQ(log(), pwtest::dos_text(expected + CLOSED));
}

// Each line ends in Enter, so the next key lands on row n + 1. With n = 8 that is past the pane's
// end: five rows scroll away, l6 to l8 move to the top and typing goes on in the fourth row.
std::string lines_1_to(int n) {
  std::string keys;
  for (int i = 1; i <= n; ++i) {
    keys += 'l';
    keys += std::to_string(i);
    keys += '\r';
  }
  return keys;
}

// A line holds 77 characters. In the backspace case, surplus backspaces are ignored at the start
// of a line: "ab" is erased and becomes "c", and after Enter "d" is erased and becomes "ef". A tab
// at 72 adds five blanks to reach 77, so the next letter wraps; at 73 it adds none. The controls
// case passes its length, 10, because the NUL would otherwise cut the literal short. Two bare
// Enters move down two rows but write no records.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatTyping,
    ::testing::Values(
        TypingCase{"seventy_seven_fill_the_line",
                   std::string(77, 'a'),
                   {std::string(77, 'a')},
                   {},
                   std::string(77, 'a')},
        TypingCase{"the_78th_carries_the_last_word",
                   A70 + " bcdefgh",
                   {A70, "bcdefgh"},
                   {A70_BLANKED},
                   "bcdefgh"},
        TypingCase{"a_line_without_blanks_splits",
                   std::string(77, 'x') + "y",
                   {std::string(77, 'x'), "y"},
                   {std::string(77, 'x')},
                   "y"},
        TypingCase{"a_blank_at_a_full_line_starts_the_next",
                   std::string(77, 'z') + " w",
                   {std::string(77, 'z'), " w"},
                   {std::string(77, 'z')},
                   " w"},
        TypingCase{"enter_on_the_eighth_row_scrolls",
                   lines_1_to(8) + "next",
                   {"l6", "l7", "l8", "next"},
                   {"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"},
                   "next"},
        TypingCase{"a_wrap_on_the_eighth_row_scrolls",
                   lines_1_to(7) + A70 + " bcdefgh",
                   {"l6", "l7", A70, "bcdefgh"},
                   {"l1", "l2", "l3", "l4", "l5", "l6", "l7", A70_BLANKED},
                   "bcdefgh"},
        TypingCase{
            "backspace_never_leaves_the_line", "\bab\b\bc\rd\b\b\bef", {"c", "ef"}, {"c"}, "ef"},
        TypingCase{"tab_at_72_fills_to_77",
                   std::string(72, 't') + "\tb",
                   {std::string(72, 't'), "b"},
                   {std::string(72, 't') + "     "},
                   "b"},
        TypingCase{"tab_at_73_does_nothing",
                   std::string(73, 't') + "\tb",
                   {std::string(73, 't') + "b"},
                   {},
                   std::string(73, 't') + "b"},
        TypingCase{"escape_nul_and_controls_change_nothing",
                   std::string("a\x1b\x00[2J\x07\xff\x01z", 10),
                   {"a[2Jz"},
                   {},
                   "a[2Jz"},
        TypingCase{"an_empty_line_leaves_no_trace", "\r\rx", {"", "", "x"}, {}, "x"}),
    [](const ::testing::TestParamInfo<TypingCase> &i) { return std::string(i.param.name); });

TEST_F(Chat, EachSideTypesIntoItsOwnPaneInItsColours) {
  start(false);
  // The trailing blank is trimmed in the comparison but stays in the line, as "hello there" shows
  // later.
  run->sysop("hello ");
  ASSERT_TRUE(wait_pane(2, {"hello"}));
  run->caller.send("hi ");
  ASSERT_TRUE(wait_pane(11, {"hi"}));
  run->sysop("there\r");
  run->caller.send("you");
  EXPECT_TRUE(wait_pane(2, {"hello there"}));
  EXPECT_TRUE(wait_pane(11, {"hi you"}));
  // The sysop's wrap is the same rule.
  run->sysop(A70 + " bcdefgh");
  EXPECT_TRUE(wait_pane(2, {"hello there", A70, "bcdefgh"})) << pane_dump(2);
  escape();
  EXPECT_FALSE(testkit::file_exists(door_file("CHAT.LOG"))) << "the log was never on";
}

// --- The screen around the panes -----------------------------------------

TEST_F(Chat, TitlesClockElapsedTimeAndTheSysopsLoggingTab) {
  start(false);
  EXPECT_TRUE(run->wait_sysop(1, 2, BOX + "\xE2\x86\x93" + BOX_END + BOX + "Sysop" + BOX_END));
  EXPECT_TRUE(run->wait_both(20, 71, " 9:05am", " 9:05am"));
  // The counter goes on once a second.
  EXPECT_TRUE(run->wait_both(20, 42, " 3", " 3")) << run->sysop_row(20);
  EXPECT_EQ(run->sysop_row(20, 27, 2), " 0");
  toggle_log(true);
  toggle_log(false);
  // Searches the bytes the caller received, not the screen, so a tab drawn and then painted over
  // would be found as well.
  EXPECT_EQ(run->caller.bytes().find("Logging"), std::string::npos) << "the sysop's alone";
  // The frame colour of the screen file's top-left cell, the tab in white on red.
  toggle_log(true);
  EXPECT_EQ(run->console->cell(1, 71).fg, ptytest::expected_cell(' ', 0x09).fg);
  // The attribute's low four bits are the foreground and the bits above them the background: 0x4F
  // is 15 on 4. Column 72 is the tab's first letter, column 71 its edge.
  EXPECT_EQ(run->console->cell(1, 72).fg, ptytest::expected_cell(' ', 0x4F).fg);
  EXPECT_EQ(run->console->cell(1, 72).bg, ptytest::expected_cell(' ', 0x4F).bg);
  escape();
}

// --- CHAT.LOG ------------------------------------------------------------

TEST_F(Chat, AltLTwiceWritesABlockAndAThirdStartsAnother) {
  start(true);
  run->sysop("hello\r");
  run->caller.send("hi there\r");
  // Both lines must have arrived before the log goes off. The two sides use separate channels, so
  // a late one would miss the block.
  ASSERT_TRUE(wait_pane(11, {"hi there"}));
  ASSERT_TRUE(wait_pane(2, {"hello"}));
  toggle_log(false);
  run->sysop("not logged\r");
  ASSERT_TRUE(wait_pane(2, {"hello", "not logged"}));
  toggle_log(true);
  run->sysop("bye");
  run->caller.send("cheerio");
  ASSERT_TRUE(wait_pane(11, {"hi there", "cheerio"}));
  ASSERT_TRUE(wait_pane(2, {"hello", "not logged", "bye"}));
  escape();
  // "not logged" was finished while the log was off and appears in neither block. In the second
  // block both lines are unfinished, and the sysop's is written first.
  EXPECT_EQ(log(), pwtest::dos_text(
                       OPENED + line("Sysop", "hello") + line("Carol Stone", "hi there") + CLOSED +
                       OPENED + line("Sysop", "bye") + line("Carol Stone", "cheerio") + CLOSED));
  // The next chat appends to the same file.
  start(true);
  escape();
  // A chat without typing adds just an opening and a closing record, so only that many bytes at
  // the end are compared.
  EXPECT_EQ(log().substr(log().size() - pwtest::dos_text(OPENED + CLOSED).size()),
            pwtest::dos_text(OPENED + CLOSED));
}

TEST_F(Chat, AltHHangsUpWithItsRecords) {
  start(true);
  run->sysop("going\r");
  run->sysop("unfinished");
  ASSERT_TRUE(wait_pane(2, {"going", "unfinished"}));
  run->sysop("\x1bh");
  EXPECT_EQ(run->console->wait_exit(), 0);
  // The line has to be read to its end first, or the search for the farewell below could miss
  // bytes still on the way.
  run->caller.wait_closed();
  // The line being typed is not in the log here, unlike after ESC or a lost carrier.
  EXPECT_EQ(log(), pwtest::dos_text(OPENED + line("Sysop", "going") +
                                    "\r\n\r\nSYSOP FORCED HANGUP!!!\r\n" + CLOSED));
  EXPECT_EQ(run->caller.bytes().find("Returning you to"), std::string::npos);
}

TEST_F(Chat, ALostCarrierOnTheSeventhRowLogsTheSysopsLineAndScrolls) {
  start(true);
  run->sysop(lines_1_to(6) + "typing");
  ASSERT_TRUE(wait_pane(2, {"l1", "l2", "l3", "l4", "l5", "l6", "typing"}));
  run->caller.hang_up();
  ASSERT_TRUE(run->wait_sysop(7, 2, "USER DISCONNECTED returning to BBS...")) << pane_dump(2);
  // "typing" stood on screen row 8 and is now on row 3: five rows scrolled away to make room for
  // the notice.
  EXPECT_EQ(rtrim(run->sysop_row(2, 2, 78)), "l6");
  EXPECT_EQ(rtrim(run->sysop_row(3, 2, 78)), "typing");
  EXPECT_EQ(run->console->wait_exit(), 0);
  std::string expected = OPENED;
  for (int i = 1; i <= 6; ++i)
    expected += line("Sysop", std::string(1, 'l').append(std::to_string(i)));
  // The sysop's unfinished line is logged before the disconnect record.
  expected += line("Sysop", "typing") + "\r\n\r\nUSER DISCONNECTED!!!\r\n" + CLOSED;
  EXPECT_EQ(log(), pwtest::dos_text(expected));
}

TEST_F(Chat, ALostCarrierHigherUpNeedsNoScroll) {
  start(false);
  run->sysop("one\rtwo");
  ASSERT_TRUE(wait_pane(2, {"one", "two"}));
  run->caller.hang_up();
  // "two" is on row 3 and the notice fits two rows below it, so nothing moves.
  EXPECT_TRUE(run->wait_sysop(5, 2, "USER DISCONNECTED returning to BBS..."));
  EXPECT_EQ(run->console->wait_exit(), 0);
  EXPECT_FALSE(testkit::file_exists(door_file("CHAT.LOG")));
}

// --- The other hot keys --------------------------------------------------

TEST_F(Chat, AltRReopensThePortAndTheChatGoesOn) {
  start(false);
  run->caller.send("before");
  ASSERT_TRUE(wait_pane(11, {"before"}));
  run->sysop("\x1br");
  // Keys are handled in order, so once this one shows, Alt+R has been dealt with and the caller
  // can type again.
  run->sysop("s");
  ASSERT_TRUE(wait_pane(2, {"s"}));
  run->caller.send(" after");
  EXPECT_TRUE(wait_pane(11, {"before after"}));
  escape();
}

TEST_F(Chat, AnExtendedKeyWithNoMeaningDoesNothing) {
  start(false);
  // The x after the sequence shows that it was swallowed whole: its ESC did not end the chat and
  // none of its characters reached the pane.
  run->sysop("\x1b[15~x");  // F5
  EXPECT_TRUE(wait_pane(2, {"x"}));
  escape();
}

TEST_F(Chat, AltDGivesTheSysopAShellAndRedrawsTheChat) {
  start(false, {});
  run->sysop("typed");
  run->caller.send("waiting");
  ASSERT_TRUE(wait_pane(2, {"typed"}));
  ASSERT_TRUE(wait_pane(11, {"waiting"}));
  // Two literals, because d is a hexadecimal digit and "\x1bd" would be read as one escape.
  run->sysop(
      "\x1b"
      "d");
  ASSERT_TRUE(run->caller.wait_for("Sysop is dropping to DOS..."));
  // The shell's prompt is the pager's DOS prompt.
  ASSERT_TRUE(run->console->wait_for([&] {
    for (int row = 1; row <= 25; ++row) {
      if (run->sysop_row(row).find("Type EXIT to return to PAGEWAVE") != std::string::npos) {
        return true;
      }
    }
    return false;
  })) << run->console->errors();
  // The echoed command holds the sum, not its result, so 42 on the screen proves that the shell
  // ran it.
  run->sysop("echo shell-ran-$((6*7))\r");
  ASSERT_TRUE(run->console->wait_for([&] {
    for (int row = 1; row <= 25; ++row) {
      if (run->sysop_row(row).find("shell-ran-42") != std::string::npos) return true;
    }
    return false;
  }));
  run->sysop("exit\r");
  ASSERT_TRUE(run->wait_chat());
  // The notice was no line of the pane: the redraw leaves it out.
  EXPECT_TRUE(wait_pane(2, {"typed"})) << pane_dump(2);
  EXPECT_TRUE(wait_pane(11, {"waiting"})) << pane_dump(11);
  // The next key must land right after the restored text, so the typing position survived the
  // redraw too.
  run->sysop("!");
  EXPECT_TRUE(wait_pane(2, {"typed!"})) << pane_dump(2);
  escape();
}

}  // namespace
