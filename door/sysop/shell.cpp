// shell_to_dos: the screen saved, the shell run, everything put back.
#include "door/sysop/shell.h"

#include <cstdint>
#include <cstring>

#include "door/screen/cursor.h"
#include "door/screen/local_window.h"
#include "door/screen/screen.h"
#include "door/startup/door_signals.h"
#include "door/sysop/repaint.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "platform/console/console.h"
#include "platform/dos/child_program.h"
#include "platform/dos/dos_directory.h"

namespace {

void say_local(const char *text) { console_write_stdout(text, std::strlen(text)); }

}  // namespace

void shell_to_dos() {
  const int fg = local_fg;
  const int bg = local_bg;
  const int column = cursor_column();
  const int row = cursor_row();
  static uint8_t saved[25 * 80 * 2];
  screen_save(1, 1, 25, 80, saved);

  door_set_color(14, 0);
  door_printf("\nYour sysop has dropped to DOS.....\n");
  DosDirectory where;
  dos_directory_remember(&where);

  screen_fill(1, 1, 25, 80, ' ', 0x07);
  cursor_move(1, 1);
  // Only the console can give the shell a terminal; without one it is not
  // started, as when it cannot be.
  if (console_present()) {
    console_suspend();
    say_local("Type EXIT to return to the door.....\n");
    const std::string shell = child_find_program("COMMAND.COM");
    // A caller who hangs up meanwhile ends the shell: the node is not held
    // for a sysop who may not be there (a detached console).
    if (!shell.empty()) child_run_shell(shell, console_fd(), door_carrier_lost_now);
    console_resume();
    door_check_signal();  // the BBS ended the shell: the door ends now, not after a repaint
  }

  dos_directory_restore(&where);
  screen_restore(1, 1, 25, 80, saved);
  cursor_move(row, column);
  repaint_after_break(saved, fg, bg, column, row);
}
