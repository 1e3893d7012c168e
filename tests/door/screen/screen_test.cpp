// The local screen, cursor, door window and pop-up windows, on the video
// memory with no console attached.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "door/screen/cursor.h"
#include "door/screen/local_window.h"
#include "door/screen/screen.h"
#include "door/screen/window.h"
#include "platform/console/video.h"

namespace {

// Checks the local screen routines by reading the emulated video memory back after each operation.
// Most tests fill the screen with known cells, take a snapshot, run one routine and compare what
// changed with what must stay. The cursor, the current colours and the chosen segment are shared
// state, so the fixture sets them again before each test. The pop-up window tests bring these
// together, since opening saves cells and cursor and closing must put both back.
uint8_t *vram() { return video_memory(screen_segment); }
uint8_t ch_at(int row, int column) { return vram()[(row - 1) * 160 + (column - 1) * 2]; }
uint8_t attr_at(int row, int column) { return vram()[(row - 1) * 160 + (column - 1) * 2 + 1]; }

// Every cell gets its own character and attribute, so moves show exactly.
void number_cells() {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The attribute names the row and the character grows by one per column, so the pair is
      // unique. The largest character is 25 * 3 + 80 = 155 and fits in a byte.
      screen_put_cell(row, column, static_cast<uint8_t>(row * 3 + column),
                      static_cast<uint8_t>(row));
    }
  }
}

std::vector<uint8_t> snapshot() { return {vram(), vram() + VIDEO_BYTES}; }

class LocalScreenTest : public ::testing::Test {
 protected:
  // The cursor is shown explicitly because an earlier test may have left it hidden. screen_init
  // comes after the adapter choice, which decides the segment it uses.
  void SetUp() override {
    setenv("DOOR_CONSOLE", "none", 1);
    video_set_adapter(VIDEO_ADAPTER_VGA);
    screen_init();
    local_fg = 7;
    local_bg = 0;
    cursor_show();
    cursor_move(1, 1);
  }
};

TEST_F(LocalScreenTest, AdapterDecidesSegmentAndDirectWrites) {
  struct {
    int adapter;
    int mode_before;
    uint16_t segment;
    int direct;
  } const cases[] = {
      {VIDEO_ADAPTER_VGA, 3, 0xB800, 1},
      {VIDEO_ADAPTER_VGA, 0x13, 0xB800, 1},  // graphics: back to mode 3
      {VIDEO_ADAPTER_VGA, 7, 0xB000, 1},     // a VGA in mode 7 shows 0xB000
      {VIDEO_ADAPTER_MDA, 7, 0xB000, 1},
      {VIDEO_ADAPTER_CGA, 3, 0xB800, 0},
  };
  for (const auto &c : cases) {
    video_set_adapter(c.adapter);
    // The mode is set before screen_init to show that initialization keeps a monochrome text mode,
    // replaces a graphics mode and follows the segment in use.
    bios_set_video_mode(c.mode_before);
    screen_init();
    EXPECT_EQ(screen_segment, c.segment) << c.adapter << "/" << c.mode_before;
    EXPECT_EQ(screen_direct_write, c.direct) << c.adapter << "/" << c.mode_before;
    EXPECT_EQ(video_shown_segment(), c.segment);
    screen_put_cell(3, 4, 'M', 0x0F);
    EXPECT_EQ(video_memory(c.segment)[2 * 160 + 3 * 2], 'M');
  }
}

TEST_F(LocalScreenTest, MonochromeWritesLandInSegmentB000Only) {
  video_set_adapter(VIDEO_ADAPTER_MDA);
  screen_init();
  // The colour memory is zeroed after the switch, so a single stray byte there is found.
  std::memset(video_memory(0xB800), 0, VIDEO_BYTES);
  screen_fill(1, 1, 25, 80, 'x', 0x07);
  screen_write_text(5, 5, "mono");
  const uint8_t *colour = video_memory(0xB800);
  EXPECT_TRUE(std::all_of(colour, colour + VIDEO_BYTES, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(video_memory(0xB000)[4 * 160 + 4 * 2], 'm');
}

TEST_F(LocalScreenTest, CgaBlanksTheDisplayOncePerBlock) {
  video_set_adapter(VIDEO_ADAPTER_CGA);
  screen_init();
  const int before = video_mode_register_writes();
  screen_fill(1, 1, 25, 80, ' ', 0x07);
  // A block write on a CGA turns the display off for its duration, which avoids snow, and costs
  // two register writes however many cells it covers.
  EXPECT_EQ(video_mode_register_writes(), before + 2);  // off, then the BIOS value
  screen_put_cell(1, 1, 'c', 0x07);
  screen_write_text(2, 1, "cga");
  EXPECT_EQ(video_mode_register_writes(), before + 2);  // single writes wait for a retrace
  EXPECT_EQ(ch_at(2, 3), 'a');
}

TEST_F(LocalScreenTest, FillPutWriteAndSaveRestore) {
  screen_fill(2, 3, 4, 6, '#', 0x1E);
  EXPECT_EQ(ch_at(2, 3), '#');
  EXPECT_EQ(attr_at(4, 6), 0x1E);
  EXPECT_EQ(ch_at(4, 7), ' ');
  EXPECT_EQ(ch_at(5, 3), ' ');

  screen_write_text(3, 4, "ab");
  EXPECT_EQ(ch_at(3, 4), 'a');
  EXPECT_EQ(ch_at(3, 5), 'b');
  EXPECT_EQ(attr_at(3, 4), 0x1E);  // the attribute stays

  // Three rows by four columns at two bytes a cell make 24 bytes. They are packed row by row
  // without gaps, so row 3, column 4 starts at (1 * 4 + 1) * 2 = 10.
  std::vector<uint8_t> saved(3 * 4 * 2);
  screen_save(2, 3, 4, 6, saved.data());
  EXPECT_EQ(saved[0], '#');
  EXPECT_EQ(saved[1], 0x1E);
  EXPECT_EQ(saved[(1 * 4 + 1) * 2], 'a');  // row 3, column 4
  screen_fill(1, 1, 25, 80, '.', 0x07);
  screen_restore(2, 3, 4, 6, saved.data());
  EXPECT_EQ(ch_at(3, 5), 'b');
  EXPECT_EQ(attr_at(2, 3), 0x1E);
  EXPECT_EQ(ch_at(2, 2), '.');
}

TEST_F(LocalScreenTest, WritesOutsideTheScreenAreIgnored) {
  number_cells();
  const auto before = snapshot();
  screen_put_cell(0, 1, 'x', 0x07);
  screen_put_cell(26, 1, 'x', 0x07);
  screen_put_cell(1, 81, 'x', 0x07);
  // A rectangle that leaves the screen is refused as a whole, not clipped: rows 20 to 25 stay
  // unchanged too. The move below fails the same way, as 22 rows from row 5 would end at row 26.
  screen_fill(20, 1, 26, 80, 'x', 0x07);
  screen_move(1, 1, 22, 80, 5, 1);  // the destination would run off the screen
  EXPECT_EQ(snapshot(), before);
  // Text runs on into the next row and stops at the screen's end.
  screen_write_text(25, 78, "abcdef");
  EXPECT_EQ(ch_at(25, 80), 'c');
  // Rows 1 to 24 are compared so that text running past the end cannot wrap to the top unnoticed.
  EXPECT_EQ(std::vector<uint8_t>(vram(), vram() + 24 * 160),
            std::vector<uint8_t>(before.begin(), before.begin() + 24 * 160));
}

TEST_F(LocalScreenTest, MovesMatchRowByRowCopies) {
  struct {
    const char *name;
    int top, left, bottom, right, to_top, to_left;
  } const cases[] = {
      {"down one row", 1, 1, 22, 80, 2, 1},
      {"up one row", 2, 1, 23, 80, 1, 1},
      {"right, overlapping", 5, 10, 9, 30, 6, 14},
      {"left, overlapping", 5, 10, 9, 30, 4, 3},
      {"apart", 1, 1, 3, 10, 20, 60},
  };
  for (const auto &c : cases) {
    number_cells();
    const auto before = snapshot();
    // The expected screen is built from the untouched snapshot, so overlap cannot spoil it.
    // screen_move works in place and must copy in the right direction, or it would read cells it
    // has already overwritten.
    std::vector<uint8_t> expected = before;
    const int width = (c.right - c.left + 1) * 2;
    for (int r = 0; r <= c.bottom - c.top; ++r) {
      std::memcpy(&expected[(c.to_top + r - 1) * 160 + (c.to_left - 1) * 2],
                  &before[(c.top + r - 1) * 160 + (c.left - 1) * 2], width);
    }
    screen_move(c.top, c.left, c.bottom, c.right, c.to_top, c.to_left);
    EXPECT_EQ(snapshot(), expected) << c.name;
  }
}

TEST_F(LocalScreenTest, CursorPositionAndShape) {
  cursor_move(12, 40);
  EXPECT_EQ(cursor_row(), 12);
  EXPECT_EQ(cursor_column(), 40);
  EXPECT_EQ(cursor_visible(), 1);
  cursor_hide();
  EXPECT_EQ(cursor_visible(), 0);
  cursor_hide();  // the stored shape is kept, not overwritten by the hidden one
  cursor_show();
  EXPECT_EQ(cursor_visible(), 1);
  int row = 0, column = 0;
  uint16_t shape = 0;
  bios_get_cursor(&row, &column, &shape);
  // Hiding twice must still bring back the original shape. The BIOS counts rows and columns from
  // 0, so 12, 40 reads as 11, 39.
  EXPECT_EQ(shape, 0x0607);
  EXPECT_EQ(row, 11);
  EXPECT_EQ(column, 39);
}

// local_putc: the cursor and the screen after a few characters.
struct PutcCase {
  const char *name;
  int row, column;  // start
  const char *text;
  int end_row, end_column;
};

class LocalPutcTest : public LocalScreenTest, public ::testing::WithParamInterface<PutcCase> {};

TEST_P(LocalPutcTest, CursorEndsWhereATerminalWould) {
  const PutcCase &c = GetParam();
  cursor_move(c.row, c.column);
  for (const char *p = c.text; *p; ++p) local_putc(static_cast<uint8_t>(*p));
  EXPECT_EQ(cursor_row(), c.end_row);
  EXPECT_EQ(cursor_column(), c.end_column);
}

// Row 23 is the last row of the door window. A line feed there scrolls and keeps the column, and a
// character in column 80 also scrolls but goes on in column 1. On row 25 the cursor stays where it
// is.
INSTANTIATE_TEST_SUITE_P(Moves, LocalPutcTest,
                         ::testing::Values(PutcCase{"plain", 5, 5, "abc", 5, 8},
                                           PutcCase{"column_80_wraps", 5, 80, "x", 6, 1},
                                           PutcCase{"carriage_return", 5, 40, "\r", 5, 1},
                                           PutcCase{"line_feed_keeps_column", 5, 40, "\n", 6, 40},
                                           PutcCase{"line_feed_on_23_stays", 23, 17, "\n", 23, 17},
                                           PutcCase{"column_80_on_23_stays_on_23", 23, 80, "x", 23,
                                                    1},
                                           PutcCase{"backspace", 5, 5, "\b", 5, 4},
                                           PutcCase{"backspace_to_row_above", 5, 1, "\b", 4, 80},
                                           PutcCase{"backspace_at_home_stays", 1, 1, "\b", 1, 1},
                                           PutcCase{"line_feed_on_25_stays", 25, 3, "\n", 25, 3}),
                         [](const ::testing::TestParamInfo<PutcCase> &param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_F(LocalScreenTest, PutcWritesInTheLocalColoursWithoutErasing) {
  local_fg = 14;
  local_bg = 9;  // 8 or more: the blink bit
  cursor_move(3, 3);
  local_putc('A');
  EXPECT_EQ(ch_at(3, 3), 'A');
  // The attribute is background * 16 + foreground: 9 * 16 + 14 = 0x9E.
  EXPECT_EQ(attr_at(3, 3), 0x9E);
  local_putc('\b');
  EXPECT_EQ(ch_at(3, 3), 'A');  // backspace erases nothing
}

TEST_F(LocalScreenTest, LineFeedOnRow23ScrollsRows2To23) {
  number_cells();
  const auto before = snapshot();
  cursor_move(23, 10);
  local_putc('\n');
  for (int column = 1; column <= 80; ++column) {
    // The snapshot counts rows from 0, so offset 1 * 160 is the old row 2. Old row 1 is gone after
    // the scroll.
    EXPECT_EQ(ch_at(1, column), before[1 * 160 + (column - 1) * 2]);    // old row 2
    EXPECT_EQ(ch_at(2, column), before[2 * 160 + (column - 1) * 2]);    // old row 3
    EXPECT_EQ(ch_at(22, column), before[22 * 160 + (column - 1) * 2]);  // old row 23
    EXPECT_EQ(ch_at(23, column), ' ');
    EXPECT_EQ(attr_at(23, column), 0x07);
    EXPECT_EQ(ch_at(24, column), before[23 * 160 + (column - 1) * 2]);  // status rows stay
  }
}

TEST_F(LocalScreenTest, DrawBoxPieces) {
  // The numbers are box characters of code page 437. A single value of 1 draws single lines and 0
  // draws double ones.
  struct {
    int single;
    uint8_t tl, tr, bl, br, h, v;
  } const cases[] = {{1, 218, 191, 192, 217, 196, 179}, {0, 201, 187, 200, 188, 205, 186}};
  for (const auto &c : cases) {
    screen_fill(1, 1, 25, 80, ' ', 0x07);
    draw_box(3, 5, 7, 15, c.single, 0x1F);
    EXPECT_EQ(ch_at(3, 5), c.tl);
    EXPECT_EQ(ch_at(3, 15), c.tr);
    EXPECT_EQ(ch_at(7, 5), c.bl);
    EXPECT_EQ(ch_at(7, 15), c.br);
    for (int column = 6; column < 15; ++column) {
      EXPECT_EQ(ch_at(3, column), c.h);
      EXPECT_EQ(ch_at(7, column), c.h);
    }
    for (int row = 4; row < 7; ++row) {
      EXPECT_EQ(ch_at(row, 5), c.v);
      EXPECT_EQ(ch_at(row, 15), c.v);
      EXPECT_EQ(ch_at(row, 10), ' ');  // the inside is left alone
    }
    EXPECT_EQ(attr_at(7, 15), 0x1F);
  }
}

// Opening saves the covered cells together with the position and visibility of the cursor, then
// hides the cursor at the window's top-left cell. The frame value is cut to its low two bits, so 6
// acts as 2. Attribute 0 saves without drawing, which lets the caller paint over the area and have
// it restored.
TEST_F(LocalScreenTest, WindowFramesByStyleAndCloseRestoresEverything) {
  struct {
    uint8_t attribute;
    int frame;
    uint8_t corner;  // the top-left cell while open
  } const cases[] = {
      {0x1F, 0, 201},                  // double
      {0x1F, 1, 218},                  // single
      {0x1F, 3, 218}, {0x1F, 2, ' '},  // no frame, only blanked
      {0x1F, 6, ' '},                  // only the low two bits count
      {0x00, 0, 0},                    // only saved: the cells stay as they were
  };
  for (const auto &c : cases) {
    number_cells();
    cursor_move(20, 30);
    cursor_show();
    const auto before = snapshot();
    WindowRecord *w = window_open(5, 10, 12, 50, c.attribute, c.frame);
    ASSERT_NE(w, nullptr);
    if (c.attribute != 0) {
      EXPECT_EQ(ch_at(5, 10), c.corner) << c.frame;
      EXPECT_EQ(ch_at(8, 30), ' ');
      EXPECT_EQ(attr_at(8, 30), c.attribute);
    } else {
      EXPECT_EQ(snapshot(), before);
    }
    EXPECT_EQ(cursor_row(), 5);
    EXPECT_EQ(cursor_column(), 10);
    EXPECT_EQ(cursor_visible(), 0);
    window_close(w);
    // The full snapshot is compared, so damage outside the window would show as well.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(cursor_row(), 20);
    EXPECT_EQ(cursor_column(), 30);
    EXPECT_EQ(cursor_visible(), 1);
  }
  window_close(nullptr);  // nothing happens
}

TEST_F(LocalScreenTest, WindowOffTheScreenLeavesNothingBehind) {
  number_cells();
  const auto before = snapshot();
  // Bottom row 26 and right column 81 both lie off the screen, so nothing may be drawn. Passing
  // the result to window_close must then change nothing either.
  WindowRecord *w = window_open(20, 70, 26, 81, 0x4F, 1);
  EXPECT_EQ(snapshot(), before);
  window_close(w);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(LocalScreenTest, WindowKeepsAHiddenCursorHidden) {
  cursor_hide();
  // Even a window over all 25 rows and 80 columns must remember that the cursor was hidden when it
  // opened, or closing would switch it on.
  WindowRecord *w = window_open(1, 1, 25, 80, 0x70, 1);
  window_close(w);
  EXPECT_EQ(cursor_visible(), 0);
}

}  // namespace
