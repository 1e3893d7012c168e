// The local ANSI interpreter and the colour translations, on the video
// memory with no console attached.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "door/screen/cursor.h"
#include "door/screen/local_ansi.h"
#include "door/screen/local_window.h"
#include "door/screen/screen.h"
#include "door/terminal/ansi_color.h"
#include "platform/console/video.h"

namespace {

// Feeds bytes to the local ANSI interpreter and checks the result in video memory, the cursor
// position and the current colours. The fixture starts from a screen of marked cells with the
// cursor at row 10, column 10, so writes, erasures and moves can be told apart. The interpreter
// keeps its state between bytes, which is why the fixture resets it. The two colour translation
// tests need no screen and call their functions directly.
uint8_t *vram() { return video_memory(screen_segment); }
// Positions count from 1, a row takes 160 bytes and a cell two, the character first and its
// attribute after it. Row 10, column 10 is at 9 * 160 + 9 * 2 = 1458.
uint8_t ch_at(int row, int column) { return vram()[(row - 1) * 160 + (column - 1) * 2]; }
uint8_t attr_at(int row, int column) { return vram()[(row - 1) * 160 + (column - 1) * 2 + 1]; }

void feed(const std::string &bytes) {
  // The cast keeps bytes from 0x80 up positive where char is signed.
  for (const char c : bytes) local_ansi_putc(static_cast<unsigned char>(c));
}

class LocalAnsi : public ::testing::Test {
 protected:
  // The adapter is chosen before screen_init, which picks the video segment from it. The fill uses
  // 0x1F so that cells erased with 0x07 differ in attribute as well as in character.
  void SetUp() override {
    setenv("DOOR_CONSOLE", "none", 1);
    video_set_adapter(VIDEO_ADAPTER_VGA);
    screen_init();
    // A marked screen, so that erasing and moving show.
    screen_fill(1, 1, 25, 80, '.', 0x1F);
    // Drops a half-read sequence and the saved cursor position of an earlier test; the
    // restore_at_start case relies on finding 1, 1 there.
    local_ansi_reset();
    local_fg = 7;
    local_bg = 0;
    cursor_move(10, 10);
  }
};

TEST(AnsiColor, IbmToAnsi) {
  // IBM and ANSI colours swap the red and blue bits, so IBM 1 becomes ANSI 4. 0x1E is foreground
  // 14 on background 1: bold, 33 and 44. Blink, the top bit, is written before bold.
  const std::pair<int, const char *> cases[] = {
      {0x1E, "\x1b[0;1;33;44m"},   {0x07, "\x1b[0;37;40m"},     {0x00, "\x1b[0;30;40m"},
      {0xFF, "\x1b[0;5;1;37;47m"}, {0x9C, "\x1b[0;5;1;31;44m"}, {0x52, "\x1b[0;32;45m"}};
  for (const auto &[attribute, sequence] : cases) {
    // The longest sequence, with both blink and bold, has 14 characters and a terminator, so 15 of
    // the 16 bytes are used.
    char buffer[16];
    EXPECT_STREQ(ibm_to_ansi(attribute, buffer), sequence) << attribute;
  }
}

TEST(AnsiColor, AnsiToIbm) {
  struct Case {
    int attribute, parameter, result;
  };
  // A colour parameter replaces its own three bits and keeps blink and bold: 0x8F with 31 gives
  // 0x8C. Unsupported ones such as 22, 38 and 48 leave the attribute as it was.
  const Case cases[] = {{0xFF, 0, 0x07},  {0x07, 1, 0x0F},  {0x07, 5, 0x87},  {0x8F, 31, 0x8C},
                        {0x0F, 34, 0x09}, {0x8F, 41, 0xCF}, {0xFF, 40, 0x8F}, {0x07, 46, 0x37},
                        {0x07, 38, 0x07}, {0x07, 22, 0x07}, {0x07, 47, 0x77}, {0x07, 37, 0x07},
                        {0x07, 30, 0x00}, {0x07, 48, 0x07}};
  for (const Case &c : cases) {
    EXPECT_EQ(ansi_to_ibm(c.attribute, c.parameter), c.result)
        << c.attribute << " with " << c.parameter;
  }
}

// Cursor sequences: from row 10, column 10.
struct MoveCase {
  const char *name;
  const char *bytes;
  int row, column;
};

class AnsiMoves : public LocalAnsi, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(AnsiMoves, MoveTheCursorWithinTheWindow) {
  feed(GetParam().bytes);
  EXPECT_EQ(cursor_row(), GetParam().row);
  EXPECT_EQ(cursor_column(), GetParam().column);
  // A sequence that was printed instead of consumed would have overwritten this cell.
  EXPECT_EQ(ch_at(10, 10), '.');  // nothing written
}

// Moves stop at the edges of the window, which is rows 1 to 23, and a zero position counts as 1.
// The huge row must clamp to 23 rather than overflow. ESC [ 6 n acts as a restore here, while
// other n requests do nothing.
const MoveCase MOVE_CASES[] = {
    {"up", "\x1b[A", 9, 10},
    {"down", "\x1b[B", 11, 10},
    {"right", "\x1b[C", 10, 11},
    {"left", "\x1b[D", 10, 9},
    {"up_n", "\x1b[3A", 7, 10},
    {"down_n", "\x1b[4B", 14, 10},
    {"right_n", "\x1b[12C", 10, 22},
    {"left_n", "\x1b[5D", 10, 5},
    {"up_stops", "\x1b[99A", 1, 10},
    {"down_stops_at_23", "\x1b[99B", 23, 10},
    {"right_stops", "\x1b[99C", 10, 80},
    {"left_stops", "\x1b[99D", 10, 1},
    {"home", "\x1b[H", 1, 1},
    {"home_f", "\x1b[F", 1, 1},
    {"row_col", "\x1b[5;20H", 5, 20},
    {"row_col_f", "\x1b[6;7F", 6, 7},
    {"row_only", "\x1b[5H", 5, 1},
    {"row_zero", "\x1b[0;0H", 1, 1},
    {"beyond", "\x1b[30;200H", 23, 80},
    {"huge", "\x1b[99999999999999999999;3H", 23, 3},
    {"semicolon_without_column", "\x1b[5;H", 10, 10},
    {"save_restore", "\x1b[s\x1b[H\x1b[u", 10, 10},
    {"saved_by_6n", "\x1b[s\x1b[3;3H\x1b[6n", 10, 10},
    {"restore_at_start", "\x1b[u", 1, 1},
    {"other_n", "\x1b[s\x1b[3;3H\x1b[5n", 3, 3},
    {"unknown_final", "\x1b[5z", 10, 10},
    {"unknown_after_bracket", "\x1b[?", 10, 10},
};

std::string move_name(const ::testing::TestParamInfo<MoveCase> &p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Sequences, AnsiMoves, ::testing::ValuesIn(MOVE_CASES), move_name);

TEST_F(LocalAnsi, ColourSequences) {
  local_fg = 14;
  local_bg = 1;
  feed("\x1b[m");  // no parameter: dropped
  EXPECT_EQ(local_fg, 14);
  EXPECT_EQ(local_bg, 1);
  feed("\x1b[0m");
  EXPECT_EQ(local_fg, 7);
  EXPECT_EQ(local_bg, 0);
  // Parameters apply from left to right: bold turns 7 into 15, 33 makes it 14 and 44 sets
  // background 1.
  feed("\x1b[1;33;44m");
  EXPECT_EQ(local_fg, 14);
  EXPECT_EQ(local_bg, 1);
  feed("\x1b[5;31m");
  EXPECT_EQ(local_fg, 12);
  EXPECT_EQ(local_bg, 9);  // background 8 or more carries the blink bit
  // 32 sets green first, then the empty parameter resets to 7 on 0, and 45 sets background 5. The
  // next character therefore gets 0x57.
  feed("\x1b[0;32;;45m");  // the empty parameter is 0 and resets
  EXPECT_EQ(local_fg, 7);
  EXPECT_EQ(local_bg, 5);
  feed("x");
  EXPECT_EQ(ch_at(10, 10), 'x');
  EXPECT_EQ(attr_at(10, 10), 0x57);
}

TEST_F(LocalAnsi, EraseSequences) {
  // Erasing to or from the cursor is not supported. Both forms are consumed without touching the
  // screen or the cursor.
  feed("\x1b[J");
  feed("\x1b[1J");
  EXPECT_EQ(ch_at(1, 1), '.');
  EXPECT_EQ(cursor_row(), 10);
  feed("\x1b[K");  // from the cursor to column 80 of its row
  EXPECT_EQ(ch_at(10, 9), '.');
  for (int column = 10; column <= 80; ++column) {
    ASSERT_EQ(ch_at(10, column), ' ');
    ASSERT_EQ(attr_at(10, column), 0x07);
  }
  EXPECT_EQ(ch_at(11, 1), '.');
  feed("\x1b[2J");
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(ch_at(row, column), ' ');
      ASSERT_EQ(attr_at(row, column), 0x07);
    }
  }
  EXPECT_EQ(ch_at(24, 1), '.');  // the status bar is not the window's
  EXPECT_EQ(cursor_row(), 1);
  EXPECT_EQ(cursor_column(), 1);
  screen_fill(1, 1, 25, 80, '.', 0x1F);
  cursor_move(5, 5);
  // A form feed clears the window and homes the cursor just as ESC [ 2 J does.
  feed("\f");
  EXPECT_EQ(ch_at(23, 80), ' ');
  EXPECT_EQ(ch_at(25, 80), '.');
  EXPECT_EQ(cursor_row(), 1);
}

TEST_F(LocalAnsi, Tabs) {
  // Stops lie at columns 9, 17 and so on. From 79 the next stop would be 81, past the edge, so the
  // cursor goes to column 1 of the next row.
  const std::pair<int, int> cases[] = {{1, 9}, {8, 9}, {9, 17}, {2, 9}, {79, 1}};
  for (const auto &[from, to] : cases) {
    screen_fill(5, 1, 6, 80, '.', 0x1F);
    cursor_move(5, from);
    feed("\t");
    EXPECT_EQ(cursor_column(), to) << "from " << from;
    // A tab writes blanks over the cells it passes. From 2 to 9 those are columns 2 to 8; when it
    // wraps they run to column 80.
    const int last = to > from ? to - 1 : 80;
    for (int column = from; column <= last; ++column) EXPECT_EQ(ch_at(5, column), ' ');
    if (from > 1) {
      EXPECT_EQ(ch_at(5, from - 1), '.');
    }
  }
  EXPECT_EQ(cursor_row(), 6);  // the tab from column 79 wrapped
}

TEST_F(LocalAnsi, ControlCharacters) {
  feed("ab\b\x7f");  // backspace and DEL move left without erasing
  EXPECT_EQ(cursor_column(), 10);
  EXPECT_EQ(ch_at(10, 11), 'b');
  feed("\n");  // line feed is also a carriage return locally
  EXPECT_EQ(cursor_row(), 11);
  EXPECT_EQ(cursor_column(), 1);
  feed("xy\r");
  EXPECT_EQ(cursor_column(), 1);
  feed("\a");  // the bell writes nothing
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(ch_at(11, 3), '.');
}

TEST_F(LocalAnsi, EscapeNotFollowedByBracketIsShown) {
  feed("\x1bx");
  EXPECT_EQ(ch_at(10, 10), 0x1B);
  EXPECT_EQ(ch_at(10, 11), 'x');
  feed("\x1b\x1b[2A");  // the first ESC is shown, the second starts a sequence
  EXPECT_EQ(ch_at(10, 12), 0x1B);
  // The sequence moves up two rows from 10. Column 13 follows from the three characters shown
  // before it.
  EXPECT_EQ(cursor_row(), 8);
  EXPECT_EQ(cursor_column(), 13);
  // A ";" straight after "[" drops the sequence unseen; the rest is text.
  feed("\x1b[;5H");
  EXPECT_EQ(ch_at(8, 13), '5');
  EXPECT_EQ(ch_at(8, 14), 'H');
}

TEST_F(LocalAnsi, OverlongSequenceIsDropped) {
  feed("\x1b[1");
  // 252 of the 300 semicolons are stored, the 253rd drops the sequence and the other 47 appear as
  // text in columns 10 to 56.
  feed(std::string(300, ';'));
  feed("m");
  EXPECT_EQ(local_fg, 7);
  // ESC [ 1 and 252 ";" fill the 255 places; the next ";" drops the
  // sequence and what follows is plain text again.
  for (int column = 10; column < 10 + 47; ++column) ASSERT_EQ(ch_at(10, column), ';');
  EXPECT_EQ(ch_at(10, 57), 'm');
}

TEST_F(LocalAnsi, SequenceSplitAcrossWritesKeepsItsState) {
  local_ansi_putc(0x1B);
  local_ansi_putc('[');
  local_ansi_putc('1');
  local_ansi_putc('2');
  local_ansi_putc(';');
  local_ansi_putc('4');
  local_ansi_putc('H');
  EXPECT_EQ(cursor_row(), 12);
  EXPECT_EQ(cursor_column(), 4);
}

TEST_F(LocalAnsi, CursorOnTheStatusBarScrollsTheWindowFirst) {
  // One mark near the top and one on the last window row show that the whole window moves up by
  // one row.
  screen_put_cell(2, 1, 'X', 0x1F);
  screen_put_cell(23, 5, 'Y', 0x1F);
  cursor_move(24, 7);
  feed("a");
  EXPECT_EQ(ch_at(1, 1), 'X');
  EXPECT_EQ(ch_at(22, 5), 'Y');
  // The character lands in column 1 although the cursor stood in column 7, so the scroll also
  // starts a new line.
  EXPECT_EQ(ch_at(23, 1), 'a');
  EXPECT_EQ(ch_at(23, 5), ' ');
  EXPECT_EQ(attr_at(23, 5), 0x07);
  EXPECT_EQ(attr_at(24, 80), 0x70);  // the bar redrawn
  EXPECT_EQ(cursor_row(), 23);
  EXPECT_EQ(cursor_column(), 2);
}

}  // namespace
