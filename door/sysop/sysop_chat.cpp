// sysop_chat: the screen saved, the chat of the caller's kind, the screen
// painted back.
#include "door/sysop/sysop_chat.h"

#include <cstdlib>

#include "door/comm/comm.h"
#include "door/screen/cursor.h"
#include "door/screen/local_window.h"
#include "door/screen/multitasker.h"
#include "door/screen/screen.h"
#include "door/startup/door_info.h"
#include "door/startup/door_signals.h"
#include "door/sysop/chat_modes.h"
#include "door/sysop/repaint.h"
#include "door/terminal/door_output.h"

// Wraps a chat in saving and restoring the door's screen. sysop_chat raises the flag, keeps
// cursor, colours and cells, and picks the chat by ansi_enabled; the chat loops call chat_idle
// whenever neither side has a key.
int16_t chat_active = 0;

void chat_idle(bool watch_carrier) {
  door_check_signal();
  if (watch_carrier && door_info.baud_rate != 0 && comm_carrier() == 0) std::exit(0);
  multitasker_release();
}

void sysop_chat() {
  chat_active = 1;
  const int column = cursor_column();
  const int row = cursor_row();
  const int fg = local_fg;
  const int bg = local_bg;
  static uint8_t saved[25 * 80 * 2];
  screen_save(1, 1, 25, 80, saved);

  if (door_info.ansi_enabled == 0) {
    // chat_line clears chat_active and resends the text itself, so this path skips the repaint
    // below.
    chat_line(saved, column, row);
    return;
  }
  chat_split_screen();
  chat_active = 0;
  door_set_color(fg, bg);
  repaint_after_break(saved, fg, bg, column, row);
}
