// door_display_file and door_display_file_breakable with their prompts, and
// repaint_caller_screen, through the probe door with a caller on a
// socketpair read by libvterm.
#include <gtest/gtest.h>

#include <string>

#include "testkit/door_probe_fixture.h"

namespace ptytest {
namespace {

// This text is also the tail of STOP_MORE, so a search for it finds the breakable prompt as well.
// Tests of the plain display therefore compare the whole byte stream too.
constexpr const char *MORE = "<N>onstop or <ENTER> for more? ";
constexpr const char *MORE_ERASE = "\r                               \r";
constexpr const char *STOP_MORE = "<S>top, <N>onstop or <ENTER> for more? ";
// 39 blanks cover STOP_MORE exactly: 8 characters for "<S>top, " and the 31 of MORE. A reworded
// prompt needs a new width here.
const std::string STOP_ERASE = "\r" + std::string(39, ' ') + "\r";

// The line end can be chosen because CR LF and bare LF files must both reach the caller as LF CR,
// the form sent_lines builds.
std::string numbered_lines(int count, const char *eol = "\r\n") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + eol;
  return text;
}

// What the caller gets for the lines: LF goes out as LF CR.
std::string sent_lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n\r";
  return text;
}

// The search resumes one character after each hit, so overlapping matches would count separately.
size_t count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class DoorDisplay : public DoorProbeTest {
 protected:
  // Each call overwrites the same SHOW.TXT, so a script can show only one such file at a time.
  std::string file(const std::string &bytes) {
    testkit::write_file(dir / "SHOW.TXT", bytes);
    return dir / "SHOW.TXT";
  }
  // The caller's bytes from door_init to the exit routine's colour reset.
  std::string shown() {
    // Waiting for the exit and the closed line first makes the byte stream complete, so call this
    // after the last key is sent. Just one trailing reset is cut off; a reset sent by the display
    // itself stays in the result.
    EXPECT_EQ(door->wait_exit(), 0);
    caller.wait_closed();
    std::string bytes = caller.bytes();
    const std::string reset = RESET_COLOUR;
    if (bytes.size() >= reset.size() && bytes.substr(bytes.size() - reset.size()) == reset) {
      bytes.resize(bytes.size() - reset.size());
    }
    return bytes;
  }
};

// The prompt follows the 22nd line feed even though the file has nothing more to show.
TEST_F(DoorDisplay, AFileOfExactlyTwentyTwoLinesPromptsOnce) {
  write_bbs({});
  start("display " + file(numbered_lines(22)));
  ASSERT_TRUE(caller.wait_for(MORE));
  caller.send("\r");
  EXPECT_EQ(door->wait_line("DISPLAYED"), "DISPLAYED");
  EXPECT_EQ(shown(), sent_lines(1, 22) + MORE + MORE_ERASE);
}

// 45 lines make two full pages of 22 and one line over, hence two prompts and no third.
TEST_F(DoorDisplay, EnterPagesOnAndOtherKeysAreIgnored) {
  write_bbs({});
  start("display " + file(numbered_lines(45, "\n")));  // bare LF line ends read alike
  ASSERT_TRUE(caller.wait_for(MORE));
  caller.send("x\r");
  ASSERT_TRUE(caller.wait_for(sent_lines(23, 44) + MORE));
  caller.send("\r");
  EXPECT_EQ(door->wait_line("DISPLAYED"), "DISPLAYED");
  EXPECT_EQ(shown(), sent_lines(1, 22) + MORE + MORE_ERASE + sent_lines(23, 44) + MORE +
                         MORE_ERASE + sent_lines(45, 45));
  // The last lines stand on the caller's screen, the prompt erased.
  EXPECT_EQ(caller.text(caller.cursor_row() - 1, 1, 8), "line 45 ");
}

TEST_F(DoorDisplay, NonstopShowsTheRestWithoutPrompts) {
  write_bbs({});
  start("display " + file(numbered_lines(70)));
  ASSERT_TRUE(caller.wait_for(MORE));
  caller.send("n");
  EXPECT_EQ(door->wait_line("DISPLAYED"), "DISPLAYED");
  const std::string bytes = shown();
  EXPECT_EQ(count(bytes, MORE), 1U);
  EXPECT_EQ(bytes, sent_lines(1, 22) + MORE + MORE_ERASE + sent_lines(23, 70));
}

TEST_F(DoorDisplay, AFileThatCannotBeOpenedShowsNothing) {
  write_bbs({});
  start("display " + dir / "MISSING.TXT" + "|breakable " + dir / "MISSING.TXT");
  EXPECT_EQ(door->wait_line("DISPLAYED"), "DISPLAYED");
  EXPECT_EQ(door->wait_line("DISPLAYED"), "DISPLAYED");
  EXPECT_EQ(shown(), "");
}

// The prompt is erased before the display ends, so stopping leaves no prompt text behind.
TEST_F(DoorDisplay, BreakablePromptStopsOnS) {
  write_bbs({});
  start("breakable " + file(numbered_lines(30)));
  ASSERT_TRUE(caller.wait_for(STOP_MORE));
  caller.send("s");
  EXPECT_EQ(door->wait_line("DISPLAYED"), "DISPLAYED");
  EXPECT_EQ(shown(), sent_lines(1, 22) + STOP_MORE + STOP_ERASE);
}

TEST_F(DoorDisplay, BreakablePromptGoesOnWithEnterOrNonstop) {
  write_bbs({});
  start("breakable " + file(numbered_lines(50)));
  ASSERT_TRUE(caller.wait_for(STOP_MORE));
  caller.send("\r");
  ASSERT_TRUE(caller.wait_for(sent_lines(23, 44) + STOP_MORE));
  caller.send("N");
  EXPECT_EQ(door->wait_line("DISPLAYED"), "DISPLAYED");
  EXPECT_EQ(shown(), sent_lines(1, 22) + STOP_MORE + STOP_ERASE + sent_lines(23, 44) + STOP_MORE +
                         STOP_ERASE + sent_lines(45, 50));
}

TEST_F(DoorDisplay, ABlankStopsABreakableDisplayAndOtherKeysAreDropped) {
  write_bbs({});
  // The keys wait before the display starts: "q" is read and dropped after
  // the first character, the blank stops it after the second.
  start("sleep 400|breakable " + file(std::string(5000, 'x')) + "|getc");
  caller.send("q ");
  EXPECT_EQ(door->wait_line("DISPLAYED"), "DISPLAYED");
  // KEY=107 is this "k", which shows that the display used up both the "q" and the blank.
  caller.send("k");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=107");
  // shown() has already removed the exit routine's reset, so the one expected here comes from the
  // stop itself, after its line feed.
  EXPECT_EQ(shown(), std::string("xx\n\r") + RESET_COLOUR);
}

TEST_F(DoorDisplay, RepaintSendsRowsOneToTwentyThreeWithColourChanges) {
  write_bbs({});
  start("repaint");
  EXPECT_EQ(door->wait_line("REPAINTED"), "REPAINTED");
  const std::string bytes = shown();
  std::string expected = RESET_COLOUR;
  // Row 23 is sent without its last two cells, 1838 characters in all, so the caller's cursor
  // never passes the end of the row. Index 80 is the first cell of row 2, where the colour changes
  // once.
  for (int i = 0; i < 23 * 80 - 2; ++i) {
    if (i == 80) expected += "\x1b[0;1;33;44m";
    expected += static_cast<char>('A' + i % 26);
  }
  EXPECT_EQ(bytes, expected);
  // Nothing scrolled: row 1 still holds the first row.
  EXPECT_EQ(caller.text(1, 1, 3), "ABC");
  // Columns 77 and 78 are the last two sent: indexes 1836 and 1837 leave 16 and 17 when divided by
  // 26, giving "QR".
  EXPECT_EQ(caller.text(23, 77, 2), std::string(1, static_cast<char>('A' + (22 * 80 + 76) % 26)) +
                                        static_cast<char>('A' + (22 * 80 + 77) % 26));
}

TEST_F(DoorDisplay, RepaintWithoutAnsiSendsOnlyTheCharacters) {
  write_bbs({.ansi = false});
  start("repaint");
  EXPECT_EQ(door->wait_line("REPAINTED"), "REPAINTED");
  const std::string bytes = shown();
  // The size equals the cell count alone, so neither colour changes nor an exit reset were sent.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(23 * 80 - 2));
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace ptytest
