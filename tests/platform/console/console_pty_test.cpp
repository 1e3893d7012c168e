// The console end to end: the demo program draws through the local screen
// calls on a pseudo-terminal read back by libvterm, keys typed as terminal
// sequences arrive as BIOS keys, and the terminal is left as it was found.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/console/bios_key_names.h"
#include "platform/console/cp437.h"
#include "testkit/param_name.h"
#include "testkit/pty_console.h"
#include "testkit/testkit.h"

namespace {

using ptytest::Cell;
using ptytest::expected_cell;
using ptytest::PtyConsole;
using ptytest::PtyOptions;

// The tests hand this program a list of steps, which it runs in order. Steps such as sync, key and
// mark=NAME report a line apart from the picture, and wait_line reads it, so a test knows how far
// the program has got before it looks at the screen.
const std::string DEMO = testkit::bin("door_console_demo");

// Rows and columns count from 1, as on the terminal. The wanted cell is built from the code page
// 437 byte and the BIOS attribute, so callers state what the program wrote into its screen, not
// what the terminal was sent. A mismatch is reported and the test goes on.
void expect_cell(const PtyConsole &pty, int row, int column, uint8_t ch, uint8_t attribute) {
  const Cell got = pty.cell(row, column);
  const Cell want = expected_cell(cp437_to_unicode(ch), attribute);
  // A cell that was never written reads back as 0 and counts as a space here, so an untouched cell
  // matches an expected blank.
  EXPECT_EQ(got.ch == 0 ? 0x20u : got.ch, want.ch) << row << "," << column;
  EXPECT_EQ(got.fg, want.fg) << row << "," << column << " attribute " << int(attribute);
  EXPECT_EQ(got.bg, want.bg) << row << "," << column << " attribute " << int(attribute);
  EXPECT_EQ(got.blink, want.blink) << row << "," << column << " attribute " << int(attribute);
}

// Later tests reuse the pattern drawn here as a known background, and check a few of its cells to
// prove that a picture was restored or painted again.
TEST(ConsolePty, EveryByteInEveryAttributeCellByCell) {
  PtyConsole pty(DEMO, {"init", "pattern", "sync", "key"});
  ASSERT_EQ(pty.wait_line("sync"), "sync") << pty.errors();
  EXPECT_TRUE(pty.alt_screen());
  for (int b = 0; b < 256; ++b) {
    // The byte is both character and attribute, sixteen to a row: 0x49 is 73, so it stands at row
    // 1 + 4 = 5, column 1 + 9 = 10.
    expect_cell(pty, 1 + b / 16, 1 + b % 16, static_cast<uint8_t>(b), static_cast<uint8_t>(b));
  }
  // Boxes: single in white on blue, double in yellow on red.
  expect_cell(pty, 2, 20, 218, 0x1F);
  // The single box spans rows 2 to 6 and columns 20 to 40. A piece of the top edge, the bottom
  // right corner and a piece of the left side fix its size and its line characters.
  expect_cell(pty, 2, 30, 196, 0x1F);
  expect_cell(pty, 6, 40, 217, 0x1F);
  expect_cell(pty, 4, 20, 179, 0x1F);
  // The double box spans rows 8 to 12 over the same columns, checked at two opposite corners and
  // on its right side.
  expect_cell(pty, 8, 20, 201, 0x4E);
  expect_cell(pty, 12, 40, 188, 0x4E);
  expect_cell(pty, 10, 40, 186, 0x4E);
  EXPECT_EQ(pty.text(4, 22, 6), "single");
  expect_cell(pty, 4, 22, 's', 0x07);  // screen_write_text kept the blank's attribute
  // The last cell of the screen is the one where a careless write makes a terminal scroll. The
  // cells above would then have moved up a row.
  expect_cell(pty, 25, 80, ' ', 0x07);
  pty.type("q");
  // Plain characters are reported by their code: 113 is 'q'.
  EXPECT_EQ(pty.wait_line("key"), "key 113");
  EXPECT_EQ(pty.wait_exit(), 0);
}

// The byte count is taken after each of three syncs. The differences show what the second and
// third had to send.
TEST(ConsolePty, OnlyChangedCellsAreSentAndNothingWhenNothingChanged) {
  PtyConsole pty(DEMO, {"init", "pattern", "sync", "text=20,5,AB", "sync", "sync", "key"});
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  const size_t first = pty.console_bytes().size();
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  const size_t second = pty.console_bytes().size();
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  const size_t third = pty.console_bytes().size();
  EXPECT_EQ(pty.text(20, 5, 2), "AB");
  // A full picture is 2000 cells, so fewer than 40 bytes for two changed letters leaves room for a
  // cursor move and colours but not for a repaint.
  EXPECT_LT(second - first, 40u) << pty.console_bytes().substr(first);
  // No step stands between the last two syncs, so the count must be exactly equal. Even a repeated
  // cursor move or colour would fail here.
  EXPECT_EQ(third, second);
  pty.type("x");
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(ConsolePty, PictureIsUpToDateBeforeEveryWait) {
  // Nothing flushes by hand here: each kind of wait must bring the picture
  // up to date by itself.
  const std::vector<std::string> waits = {"key", "idle=30", "pause=30000", "tone=440,30000"};
  for (const auto &wait : waits) {
    // The mark is reported before the wait begins, so the letter may not be on the terminal yet
    // when the line arrives. That is why the cell is polled and not read once.
    PtyConsole pty(DEMO, {"init", "text=1,1,Z", "mark=ready", wait});
    ASSERT_EQ(pty.wait_line("ready"), "ready");
    EXPECT_TRUE(pty.wait_for([&pty] { return pty.cell(1, 1).ch == 'Z'; })) << wait;
  }
}

TEST(ConsolePty, WritesAreCoalescedUntilTheProgramWaits) {
  // The 200 letters run on from the top left: 80 fill row 1, 80 fill row 2 and 40 are left for row
  // 3, which is the part checked below.
  PtyConsole pty(DEMO, {"init", "sync", "putc=" + std::string(200, 'w'), "text=10,1,coalesced",
                        "mark=written", "hold=1500", "key"});
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  const size_t before = pty.console_bytes().size();
  ASSERT_EQ(pty.wait_line("written"), "written");
  // The mark comes before the hold step, which keeps the program from its key wait while this
  // count is taken. With key directly after the mark, the picture could go out first.
  EXPECT_EQ(pty.console_bytes().size(), before);  // nothing sent per character
  EXPECT_TRUE(pty.wait_for([&pty] { return pty.text(10, 1, 9) == "coalesced"; }));
  EXPECT_EQ(pty.text(3, 1, 40), std::string(40, 'w'));
  pty.type("x");
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(ConsolePty, StuckTerminalNeverHoldsTheProgramUp) {
  // Nobody reads the terminal while the program draws forty full pictures:
  // it goes on all the same, and the picture catches up once it is read.
  PtyConsole pty(DEMO, {"init", "storm=40", "mark=done", "key", "sync", "key"});
  // Reading stops before the program's progress is checked, so the "done" line must arrive while
  // the terminal's output is left unread.
  pty.read_console(false);
  EXPECT_EQ(pty.wait_line("done"), "done");
  pty.read_console(true);
  pty.type("x");
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  // What the terminal still owed arrives while the program waits.
  const Cell last = expected_cell('N', (1999 + 39) & 0x7F);
  // The fortieth picture has number 39: its letter is 'A' + 39 % 26 = 'N' and its last attribute
  // (1999 + 39) & 0x7F = 118. Picture 13 also shows 'N' but ends with attribute 92, so the colours
  // are compared too, or an old picture could pass.
  EXPECT_TRUE(pty.wait_for([&pty, &last] {
    const Cell c = pty.cell(25, 80);
    return pty.cell(1, 1).ch == 'N' && c.ch == last.ch && c.fg == last.fg && c.bg == last.bg;
  }));
  // Samples from the start, middle and end show that no part of an older picture is left. Index
  // 1234 is row 16, column 35, with attribute (1234 + 39) & 0x7F = 121.
  for (int i : {0, 1, 1234, 1999}) {
    expect_cell(pty, 1 + i / 80, 1 + i % 80, 'A' + 39 % 26, static_cast<uint8_t>((i + 39) & 0x7F));
  }
  pty.type("x");
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(ConsolePty, CallerBytesNeverReachTheTerminalAsControls) {
  // An ESC sequence written into cells shows as glyphs, the screen stays.
  PtyConsole pty(DEMO, {"init", "text=1,1,\x1b[2J\x1b]0;x\a\r\n", "sync", "key"});
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  // Twelve bytes were written and twelve cells are read: escape, bell, carriage return and line
  // feed each take one cell with their code page 437 glyph.
  EXPECT_EQ(pty.text(1, 1, 12), "\u2190[2J\u2190]0;x\u2022\u266A\u25D9");
  pty.type("x");
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(ConsolePty, CursorFollowsTheBiosCursor) {
  PtyConsole pty(DEMO, {"init", "cursor=12,34", "sync", "key", "hide", "sync", "key", "show",
                        "color=15,1", "putc=ab", "sync", "key"});
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  EXPECT_TRUE(pty.cursor_visible());
  EXPECT_EQ(pty.cursor_row(), 12);
  EXPECT_EQ(pty.cursor_column(), 34);
  pty.type("x");
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  EXPECT_FALSE(pty.cursor_visible());
  pty.type("x");
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  EXPECT_TRUE(pty.cursor_visible());
  // Two characters written from column 34 leave the cursor at 36. The position set before the
  // cursor was hidden still holds after it is shown again.
  EXPECT_EQ(pty.cursor_column(), 36);
  // Colour 15 on background 1 makes the attribute 1 * 16 + 15 = 0x1F.
  expect_cell(pty, 12, 34, 'a', 0x1F);
  expect_cell(pty, 12, 35, 'b', 0x1F);
  pty.type("x");
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(ConsolePty, WindowOpensAndClosesOnScreen) {
  PtyConsole pty(DEMO,
                 {"init", "pattern", "open=3,5,9,30,47,1", "sync", "key", "close", "sync", "key"});
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  // The window covers rows 3 to 9 and columns 5 to 30. Two opposite corners and one inner cell are
  // checked, the inner one because it must hide the pattern beneath it.
  expect_cell(pty, 3, 5, 218, 47);
  expect_cell(pty, 9, 30, 217, 47);
  expect_cell(pty, 5, 10, ' ', 47);
  pty.type("x");
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  expect_cell(pty, 3, 5, 0x24, 0x24);  // the pattern is back
  expect_cell(pty, 5, 10, 0x49, 0x49);
  pty.type("x");
  EXPECT_EQ(pty.wait_exit(), 0);
}

// Keys typed on the terminal, as local_get_key returns them.
struct TypedKey {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char *name;
  // What the terminal sends for one key press, which may be several bytes.
  std::string bytes;
  int key;
};

class ConsoleKeys : public ::testing::TestWithParam<TypedKey> {};

TEST_P(ConsoleKeys, ArriveAsBiosKeys) {
  const TypedKey &k = GetParam();
  PtyConsole pty(DEMO, {"init", "sync", "key", "key"});
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  pty.type(k.bytes);
  EXPECT_EQ(pty.wait_line("key"), "key " + std::to_string(k.key));
  // If part of the sequence were left unread, it would come back before this key. The 'z' is typed
  // only after the first key was reported: sent right behind a lone escape it would read as Alt+Z.
  pty.type("z");  // the next key is still whole
  EXPECT_EQ(pty.wait_line("key"), "key 122");
  EXPECT_EQ(pty.wait_exit(), 0);
}

// Several keys appear under more than one sequence, because terminals differ in what they send.
// The strings for Alt+C and Alt+D are split since c and d are hex digits and would be taken into
// the \x1b escape. The umlaut's two UTF-8 bytes must arrive as one key, its code page 437 code
// 0x81.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleKeys,
    ::testing::Values(TypedKey{"F1", "\x1bOP", KEY_F1}, TypedKey{"F2", "\x1bOQ", KEY_F2},
                      TypedKey{"F3", "\x1bOR", KEY_F3}, TypedKey{"F4", "\x1bOS", KEY_F4},
                      TypedKey{"F5", "\x1b[15~", KEY_F5}, TypedKey{"F6", "\x1b[17~", KEY_F6},
                      TypedKey{"F7", "\x1b[18~", KEY_F7}, TypedKey{"F8", "\x1b[19~", KEY_F8},
                      TypedKey{"F9", "\x1b[20~", KEY_F9}, TypedKey{"F10", "\x1b[21~", KEY_F10},
                      TypedKey{"F1_linux", "\x1b[[A", KEY_F1},
                      TypedKey{"F1_vt", "\x1b[11~", KEY_F1}, TypedKey{"Home", "\x1b[H", KEY_HOME},
                      TypedKey{"Home_vt", "\x1b[1~", KEY_HOME}, TypedKey{"Up", "\x1b[A", KEY_UP},
                      TypedKey{"Left", "\x1b[D", KEY_LEFT}, TypedKey{"Right", "\x1b[C", KEY_RIGHT},
                      TypedKey{"Down", "\x1b[B", KEY_DOWN}, TypedKey{"Up_app", "\x1bOA", KEY_UP},
                      TypedKey{"AltC",
                               "\x1b"
                               "c",
                               KEY_ALT_C},
                      TypedKey{"AltD",
                               "\x1b"
                               "d",
                               KEY_ALT_D},
                      TypedKey{"AltH", "\x1bh", KEY_ALT_H}, TypedKey{"AltL", "\x1bl", KEY_ALT_L},
                      TypedKey{"AltR", "\x1br", KEY_ALT_R}, TypedKey{"AltT", "\x1bt", KEY_ALT_T},
                      TypedKey{"AltZ", "\x1bz", KEY_ALT_Z}, TypedKey{"Enter", "\r", KEY_ENTER},
                      TypedKey{"Backspace", "\x7f", KEY_BACKSPACE},
                      TypedKey{"Backspace_bs", "\b", KEY_BACKSPACE},
                      TypedKey{"Escape", "\x1b", KEY_ESCAPE}, TypedKey{"Letter", "y", 121},
                      TypedKey{"Umlaut", "\xc3\xbc", 0x81}),
    [](const ::testing::TestParamInfo<TypedKey> &param_info) {
      return std::string(param_info.param.name);
    });

TEST(ConsolePty, TypeAheadKeepsEveryKeyInOrder) {
  // More keys than the 15-key buffer holds, typed at once: none is lost.
  std::vector<std::string> args = {"init", "sync", "keys=40"};
  PtyConsole pty(DEMO, args);
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  std::string typed;
  // Twenty pairs make the 40 keys that keys=40 reads. Letters and sequences alternate, so a lost
  // or split sequence puts the rest out of step.
  for (int i = 0; i < 20; ++i) typed += "a\x1b[A";
  pty.type(typed);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(pty.wait_line("key"), "key 97") << i;
    // 328 is 256 plus 72, the BIOS scan code of the up arrow.
    EXPECT_EQ(pty.wait_line("key"), "key 328") << i;
  }
  EXPECT_EQ(pty.wait_exit(), 0);
}

// Every way out leaves the terminal's modes, screen and cursor as they were.
class ConsoleRestore : public ::testing::TestWithParam<std::pair<std::string, int>> {};

TEST_P(ConsoleRestore, TerminalModesComeBack) {
  const auto &[step, status] = GetParam();
  PtyConsole pty(DEMO, {"init", "hide", "pattern", "sync", "key", step});
  // These modes are from before the program changed them and are what the end of the test compares
  // with.
  const termios before = pty.initial_modes();
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  const termios during = pty.terminal_modes();
  // Line editing, echo and signal keys are all off while the console is up, so Ctrl+C arrives as a
  // key and not as a signal.
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  pty.type("x");
  // The key ends the wait, and only then does the step under test run. Signal cases expect 128
  // plus the signal's number, so SIGTERM, 15, gives 143.
  EXPECT_EQ(pty.wait_exit(), status);
  const termios after = pty.terminal_modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_FALSE(pty.alt_screen());
  // The script hid the cursor, so seeing it here proves that it was brought back.
  EXPECT_TRUE(pty.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(
    Exits, ConsoleRestore,
    ::testing::Values(std::make_pair(std::string("exit=0"), 0),
                      std::make_pair(std::string("exit=3"), 3),
                      std::make_pair("raise=" + std::to_string(SIGTERM), 128 + SIGTERM),
                      std::make_pair("raise=" + std::to_string(SIGHUP), 128 + SIGHUP),
                      std::make_pair("raise=" + std::to_string(SIGINT), 128 + SIGINT)),
    [](const ::testing::TestParamInfo<std::pair<std::string, int>> &i) {
      // The step text holds '=', which a test name may not, so it goes through param_name first.
      return testkit::param_name(i.param.first);
    });

TEST(ConsolePty, FailureMessageOutlivesThePicture) {
  PtyConsole pty(DEMO, {"init", "pattern", "stdout=\xFE Drop file not found\n\a\a", "exit=1"});
  EXPECT_EQ(pty.wait_exit(), 1);
  EXPECT_FALSE(pty.alt_screen());
  // The message was written while the picture was up and must still be readable on the normal
  // screen. Byte 0xFE shows as its code page 437 square.
  EXPECT_EQ(pty.text(1, 1, 21), "\u25A0 Drop file not found");
  // The two bell bytes ring here. In screen cells they would show as glyphs.
  EXPECT_EQ(pty.bells(), 2);
}

TEST(ConsolePty, WindowWithoutMemoryEndsTheProgramWithItsMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer runtime owns malloc";
#endif
  // The save buffer of a full-screen window is 4000 bytes and a spare one.
  PtyOptions o;
  // 25 rows of 80 cells at two bytes each, plus one, make 4001. This number must follow any change
  // to the size of the window's save buffer, or the allocation no longer fails.
  o.env = {std::string("LD_PRELOAD=") + DOOR_MALLOC_SHIM, "FAULT_MALLOC_SIZE=4001"};
  PtyConsole pty(DEMO, {"init", "pattern", "open=1,1,25,80,31,0", "mark=opened"}, o);
  EXPECT_EQ(pty.wait_exit(), 1);
  // The program ended inside the open step, so the mark after it was never reported and wait_line
  // gives an empty string.
  EXPECT_EQ(pty.wait_line("opened"), "");
  EXPECT_FALSE(pty.alt_screen());
  EXPECT_EQ(pty.text(1, 1, 32), "Not enough memory to open window");
}

TEST(ConsolePty, ChildProgramGetsTheTerminalAndTheScreenComesBack) {
  PtyConsole pty(
      DEMO, {"init", "pattern", "sync", "suspend", "sync", "childline", "resume", "sync", "key"});
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  // The first sync follows the pattern and this one follows suspend. Both must be read before the
  // terminal is looked at.
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  EXPECT_FALSE(pty.alt_screen());
  EXPECT_NE(pty.terminal_modes().c_lflag & ICANON, 0u);  // the terminal's own line editing
  // With line editing on, the terminal holds input back until the line is complete, so the return
  // has to be typed too.
  pty.type("exit\r");
  EXPECT_EQ(pty.wait_line("child"), "child exit");
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  EXPECT_TRUE(pty.alt_screen());
  EXPECT_EQ(pty.terminal_modes().c_lflag & ICANON, 0u);
  expect_cell(pty, 5, 10, 0x49, 0x49);  // painted again in full
  expect_cell(pty, 2, 20, 218, 0x1F);
  pty.type("q");
  EXPECT_EQ(pty.wait_line("key"), "key 113");
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(ConsolePty, StoppedProgramGivesTheTerminalBackAndRedrawsOnResume) {
  PtyConsole pty(DEMO,
                 {"init", "pattern", "sync", "raise=" + std::to_string(SIGTSTP), "sync", "key"});
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  // The stop has to be seen before SIGCONT is sent. A SIGCONT that came first would have nothing
  // to continue, and the program would then stop for good.
  ASSERT_TRUE(pty.wait_stopped());
  EXPECT_FALSE(pty.alt_screen());
  EXPECT_NE(pty.terminal_modes().c_lflag & ICANON, 0u);
  pty.signal(SIGCONT);
  // This sync stands after the raise step, so it is reported only once the program runs again.
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  EXPECT_TRUE(pty.alt_screen());
  EXPECT_EQ(pty.terminal_modes().c_lflag & ICANON, 0u);
  expect_cell(pty, 5, 10, 0x49, 0x49);
  pty.type("x");
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(ConsolePty, ControllingTerminalIsTheConsoleUnlessItIsTheCallersLine) {
  {
    PtyOptions o;
    o.controlling = true;
    PtyConsole pty(DEMO, {"init", "pattern", "sync", "key"}, o);
    ASSERT_EQ(pty.wait_line("sync"), "sync") << pty.errors();
    expect_cell(pty, 1, 2, 1, 1);
    pty.type("x");
    EXPECT_EQ(pty.wait_exit(), 0);
  }
  // Three ways to name the caller's line, each with the same terminal as standard input and
  // controlling terminal. The terminal then belongs to the caller and must not become the console.
  for (const char *line : {"DOOR_COM1=stdio", "DOOR_COM2=fd:0", "DOOR_COM4=@PTY@"}) {
    PtyOptions o;
    o.controlling = true;
    o.stdin_is_pty = true;
    o.env = {line};
    PtyConsole pty(DEMO, {"init", "pattern", "sync"}, o);
    ASSERT_EQ(pty.wait_line("sync"), "sync") << pty.errors();
    EXPECT_EQ(pty.wait_exit(), 0);
    // The pattern was drawn and synced, yet not one byte may appear, not even a mode change or a
    // cursor move.
    EXPECT_TRUE(pty.console_bytes().empty()) << line << ": " << pty.console_bytes().size();
  }
}

TEST(ConsolePty, NoConsoleDrawsNothingAndNoKeyIsWaiting) {
  PtyOptions o;
  o.env = {"DOOR_CONSOLE=none"};
  PtyConsole pty(DEMO, {"init", "pattern", "stdout=\xFE No console\n", "sync", "idle=1"}, o);
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  pty.type("k");
  EXPECT_EQ(pty.wait_line("idle"), "idle");
  // The idle step reports a "cpu" line when its time runs out, and a "key" line when a key ends
  // it, as the idle test below shows.
  EXPECT_EQ(pty.wait_line("cpu").substr(0, 3), "cpu");  // the wait ran out: no key came
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(pty.console_bytes(), "k");             // the terminal's own echo, nothing of ours
  EXPECT_EQ(pty.errors(), "\u25A0 No console\n");  // standard output went to standard error
}

TEST(ConsolePty, IdleWaitEndsAtAKey) {
  PtyConsole pty(DEMO, {"init", "idle=30"});
  ASSERT_EQ(pty.wait_line("idle"), "idle");
  pty.type("\x1b[21~");
  // 324 is 256 plus 68, the BIOS scan code of F10. The sequence must end the wait as one whole
  // key.
  EXPECT_EQ(pty.wait_line("key"), "key 324");
  EXPECT_EQ(pty.wait_exit(), 0);
}

// A key already sent when the door releases its time slice (the sysop's
// answer to the picture that just went out) is the door's at once: the
// release does not wait out the second with the key in the buffer.
TEST(ConsolePty, AKeyAlreadySentEndsTheReleaseWithoutAWait) {
  PtyConsole pty(DEMO, {"init", "sync", "hold=300", "release", "key"});
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  pty.type("k");  // while the demo holds, before its release
  EXPECT_EQ(pty.wait_line("release"), "release waits=0");
  // The release only notices the key and leaves it in the buffer, so the key step still gets it.
  EXPECT_EQ(pty.wait_line("key"), "key 107");
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(ConsolePty, SpeakerSoundsTheBellOnATerminal) {
  PtyConsole pty(DEMO, {"init", "tone=774,20", "tone=1000,20", "sync", "key"});
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  // One bell for each tone, whatever its pitch. The count is read after sync, when both tones are
  // over.
  EXPECT_EQ(pty.bells(), 2);
  pty.type("x");
  EXPECT_EQ(pty.wait_exit(), 0);
}

// The status bar as the sysop sees it, with the clock set by libfaketime.
struct StatusCase {
  const char *name;
  const char *faketime;  // FAKETIME value, "" for the real clock
  // Run between init and status, so they set the values the bar is drawn from.
  std::vector<std::string> steps;
  // Where the first character of the text stands, counted from 1.
  int row, column;
  const char *text;
};

class ConsoleStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ConsoleStatus, ShowsTheTextAtItsColumn) {
  const StatusCase &c = GetParam();
  PtyOptions o;
  if (*c.faketime) {
    if (std::string(FAKETIME_LIBRARY).empty()) GTEST_SKIP() << "libfaketime not installed";
    // The monotonic clock stays real, so waits measured by it keep their true length. The last
    // setting lets a program built with AddressSanitizer start although another library is
    // preloaded ahead of its runtime.
    o.env = {std::string("LD_PRELOAD=") + FAKETIME_LIBRARY, std::string("FAKETIME=") + c.faketime,
             "FAKETIME_DONT_FAKE_MONOTONIC=1", "ASAN_OPTIONS=verify_asan_link_order=0"};
  }
  std::vector<std::string> args = {"init"};
  args.insert(args.end(), c.steps.begin(), c.steps.end());
  args.push_back("status");
  args.push_back("sync");
  // Keeps the program waiting with the bar on screen while its cells are read. Without it the
  // program would end and restore the terminal.
  args.push_back("key");
  PtyConsole pty(DEMO, args, o);
  ASSERT_EQ(pty.wait_line("sync"), "sync") << pty.errors();
  const std::string want = c.text;
  // The length is in bytes and is used as a number of columns, which holds because the texts are
  // plain ASCII.
  EXPECT_EQ(pty.text(c.row, c.column, static_cast<int>(want.size())), want);
  // 0x70 is black on light grey, the bar's colour. The next check shows that it reaches the last
  // cell of the screen.
  expect_cell(pty, c.row, c.column, static_cast<uint8_t>(want[0]), 0x70);
  expect_cell(pty, 25, 80, ' ', 0x70);
  pty.type("x");
  EXPECT_EQ(pty.wait_exit(), 0);
}

// Times are in whole minutes. From 11:50:00 to 12:00:00 is 10, so a limit of 5 leaves -5. From
// 23:50:00 to 00:10:30 is 20 minutes and a half, shown as 20, and a limit of 30 leaves 10. Without
// care for midnight the difference would be negative.
INSTANTIATE_TEST_SUITE_P(
    Bar, ConsoleStatus,
    ::testing::Values(
        StatusCase{"fossil_2400", "", {"baud=2400", "fossil=1"}, 25, 51, " (2400F) "},
        StatusCase{"local", "", {}, 25, 51, " (LOCAL) "},
        StatusCase{"name_and_level", "", {"name=Sam Sysop", "level=255"}, 24, 2, "Sam Sysop"},
        StatusCase{"level", "", {"level=255"}, 25, 2, "Security Level: 255"},
        StatusCase{"help", "", {"mode=1"}, 24, 30, "[ALT]+[D] Drop To DOS"},
        StatusCase{"help_quit", "", {"mode=1"}, 24, 65, "[F9] Quit Door"},
        StatusCase{"help_chat", "", {"mode=1"}, 25, 30, "[F10] Chat Mode"},
        StatusCase{"negative_left",
                   "2026-12-21 12:00:00",
                   {"limit=5", "start=11:50:00"},
                   25,
                   66,
                   "Time Left:  -5"},
        StatusCase{"time_on", "2026-12-21 12:00:00", {"start=11:50:00"}, 24, 66, "Time On  :  10"},
        StatusCase{"past_midnight_on",
                   "2026-12-22 00:10:30",
                   {"start=23:50:00"},
                   24,
                   66,
                   "Time On  :  20"},
        StatusCase{"past_midnight_left",
                   "2026-12-22 00:10:30",
                   {"limit=30", "start=23:50:00"},
                   25,
                   66,
                   "Time Left:  10"}),
    [](const ::testing::TestParamInfo<StatusCase> &param_info) {
      return std::string(param_info.param.name);
    });

TEST(ConsolePty, RunPastMidnightKeepsCountingMinutes) {
  if (std::string(FAKETIME_LIBRARY).empty()) GTEST_SKIP() << "libfaketime not installed";
  // The clock starts at 23:58:30 and runs sixty times as fast: the door
  // starts before midnight and the bar is drawn again after it.
  PtyOptions o;
  // The leading @ makes the faked clock run on from the given time, where the plain dates of the
  // status cases hold it still.
  o.env = {std::string("LD_PRELOAD=") + FAKETIME_LIBRARY, "FAKETIME=@2026-12-21 23:58:30 x60",
           "FAKETIME_DONT_FAKE_MONOTONIC=1", "ASAN_OPTIONS=verify_asan_link_order=0"};
  PtyConsole pty(DEMO, {"init", "limit=10", "status", "sync", "key", "status", "sync", "key"}, o);
  ASSERT_EQ(pty.wait_line("sync"), "sync") << pty.errors();
  EXPECT_EQ(pty.text(24, 66, 14), "Time On  :   0");
  // The test itself runs on the real clock: three seconds here are 180 in the program, which takes
  // it from 23:58:30 to about 00:01:30.
  usleep(3 * 1000 * 1000);  // three fake minutes: past midnight
  pty.type("x");
  ASSERT_EQ(pty.wait_line("sync"), "sync");
  const std::string on = pty.text(24, 66, 14);
  // A minute either way is allowed, since starting up and handling the key also take time, and
  // each real second counts as a minute.
  EXPECT_TRUE(on == "Time On  :   3" || on == "Time On  :   2" || on == "Time On  :   4") << on;
  const std::string left = pty.text(25, 66, 14);
  // The label and one space take 11 characters, and atoi skips the blanks before the number.
  // Whatever minute was caught, both figures must add up to the limit of 10, such as 3 and 7.
  EXPECT_EQ(std::atoi(on.substr(11).c_str()) + std::atoi(left.substr(11).c_str()), 10) << left;
  pty.type("x");
  EXPECT_EQ(pty.wait_exit(), 0);
}

}  // namespace
