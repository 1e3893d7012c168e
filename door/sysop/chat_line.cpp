// The line chat: both sides type into one running text, wrapped at the
// caller's 80 columns by words.
#include <cstdint>
#include <cstdlib>

#include "door/comm/comm.h"
#include "door/screen/cursor.h"
#include "door/screen/local_keyboard.h"
#include "door/screen/screen.h"
#include "door/startup/door_info.h"
#include "door/sysop/chat_modes.h"
#include "door/sysop/sysop_chat.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "platform/time/bios_tick.h"

namespace {

// Polls the sysop's keys before the caller's and passes both through line_key, which sends
// ordinary characters on to line_wrap. Both sides share one cursor, so the wrap reads the current
// row back from the local screen. The sysop's ESC leaves the loop; the saved text is then resent
// without colours.
constexpr int ESC = 27;

// At column 80 the word being typed moves to a new line with the key.
void line_wrap(int key) {
  if (cursor_column() == 80) {
    uint8_t line[80 * 2];
    screen_save(cursor_row(), 1, cursor_row(), 80, line);
    int blank = 0;
    for (int column = 79; column >= 2 && blank == 0; --column) {
      if (line[(column - 1) * 2] == ' ') blank = column;
    }
    if (blank != 0) {
      // With the last blank at column 74, five rub-outs clear columns 75 to 79 and the same five
      // characters open the new line. Without a blank the key simply goes into column 80.
      for (int i = 0; i < 79 - blank; ++i) door_puts("\b \b");
      door_printf(" \n");
      for (int column = blank + 1; column <= 79; ++column) door_putc(line[(column - 1) * 2]);
    }
  }
  door_putc(key);
}

void line_key(int key) {
  if (key == '\b') {
    door_puts("\b \b");
  } else if (key == '\r') {
    door_printf("\n\n");
  } else if (key == ' ') {
    door_putc(' ');
  } else {
    line_wrap(key);
  }
}

}  // namespace

void chat_line(const uint8_t *saved, int column, int row) {
  door_printf("\nChat mode entered..........\n");
  for (;;) {
    if (door_info.baud_rate != 0 && comm_carrier() == 0) std::exit(0);
    if (local_key_waiting() != 0) {
      const int key = door_getc();
      if (key == 0) continue;
      if (key == ESC) break;
      line_key(key);
    } else if (door_caller_key_ready() != 0) {
      const int key = door_getc();
      if (key < BIOS_EXTENDED) line_key(key);  // the caller's 0 and ESC are ordinary bytes
    } else {
      chat_idle(true);
    }
  }
  chat_active = 0;
  door_printf("\nChat mode ended..........\n");
  bios_delay(1000);
  door_clear_screen();
  for (int r = 1; r <= row && r <= 23; ++r) {
    // Full rows need no newline, since 80 characters wrap by themselves.
    int last = r == 23 ? 78 : 80;
    if (r == row && column < last) last = column;
    for (int c = 1; c <= last; ++c) door_putc(saved[((r - 1) * 80 + (c - 1)) * 2]);
  }
  // After a last row cut at column 10 the cursor stands at 11; this brings it back to 10.
  door_puts("\b \b");
}
