// Teletype-style output into the local door window.
#include "door/screen/local_window.h"

#include <cstdint>

#include "door/screen/cursor.h"
#include "door/screen/screen.h"
#include "platform/console/video.h"

// Writes characters at the BIOS cursor in the current local colours, moving the cursor on and
// scrolling rows 1-23 when a line feed comes on row 23.
int local_fg = 7;
int local_bg = 0;

namespace {

constexpr int WINDOW_BOTTOM = 23;

void line_feed() {
  const int row = cursor_row();
  const int column = cursor_column();
  // Only row 23 scrolls. Below it the cursor just moves down, and on row 25 it stays.
  if (row == WINDOW_BOTTOM) {
    screen_move(2, 1, WINDOW_BOTTOM, 80, 1, 1);
    screen_fill(WINDOW_BOTTOM, 1, WINDOW_BOTTOM, 80, ' ', 0x07);
  } else if (row < 25) {
    cursor_move(row + 1, column);
  }
}

}  // namespace

void local_putc(int character) {
  const int ch = character & 0xFF;
  switch (ch) {
    case 8: {
      const int row = cursor_row();
      const int column = cursor_column();
      if (column > 1) {
        cursor_move(row, column - 1);
      } else if (row > 1) {
        // From column 1 it backs up to the end of the row above; no cell is erased.
        cursor_move(row - 1, 80);
      }
      return;
    }
    case 10:
      line_feed();
      return;
    case 13:
      cursor_move(cursor_row(), 1);
      return;
    default:
      break;
  }
  int row = 0;
  int column = 0;
  bios_get_cursor(&row, &column, nullptr);
  ++row;
  ++column;
  // Background 1 with foreground 14 gives attribute 30 (0x1E).
  screen_put_cell(row, column, static_cast<uint8_t>(ch),
                  static_cast<uint8_t>(local_bg * 16 + local_fg));
  if (column < 80) {
    cursor_move(row, column + 1);
  } else {
    // Column first: line_feed keeps the column it finds.
    cursor_move(row, 1);
    line_feed();
  }
}
