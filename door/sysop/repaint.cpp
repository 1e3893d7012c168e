// repaint_caller_screen (rows 1-23 sent again, colour changes as ANSI) and
// the door's whole screen back after the sysop's shell or chat.
#include "door/sysop/repaint.h"

#include "door/screen/screen.h"
#include "door/startup/door_info.h"
#include "door/terminal/ansi_color.h"
#include "door/terminal/door_output.h"

void repaint_caller_screen(const uint8_t *saved) {
  int previous = 0;
  for (int row = 1; row <= 23; ++row) {
    // The last two cells of row 23 would scroll the caller's screen.
    const int last_column = row == 23 ? 78 : 80;
    for (int column = 1; column <= last_column; ++column) {
      const uint8_t *cell = saved + ((row - 1) * 80 + (column - 1)) * 2;
      if (door_info.ansi_enabled != 0 && cell[1] != previous) {
        char sequence[16];
        door_printf("%s", ibm_to_ansi(cell[1], sequence));
        previous = cell[1];
      }
      door_putc(cell[0]);
    }
  }
}

void repaint_after_break(const uint8_t *saved, int fg, int bg, int column, int row) {
  door_clear_screen();
  // ESC [2J homes the cursor on an ANSI-BBS terminal, not on an xterm-like
  // one; the repaint must start at the top on both.
  door_goto_xy(1, 1);
  repaint_caller_screen(saved);
  door_set_color(fg, bg);
  door_puts(" \b");
  door_goto_xy(column, row);
  screen_restore(1, 1, 23, 80, saved);
}
