// Alt+D: the notice to both sides, the console handed to the sysop's shell,
// and the chat screen drawn again afterwards.
#include "pagewave/chat_shell.h"

#include "door/screen/cursor.h"
#include "door/screen/screen.h"
#include "door/startup/door_signals.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "pagewave/chat_pane.h"
#include "pagewave/chat_screen.h"
#include "platform/console/console.h"
#include "platform/dos/child_program.h"

void chat_dos_shell() {
  pane_make_notice_room(&sysop_pane);
  door_set_color(15, 4);
  door_printf("Sysop is dropping to DOS...");
  screen_fill(1, 1, 25, 80, ' ', 0x07);
  cursor_move(1, 1);
  // Without a console there is no terminal to give the sysop: the screen
  // comes back as after a shell that could not start.
  if (console_present()) {
    console_suspend();
    // A caller who hangs up meanwhile ends the shell, and then the chat.
    child_run_shell(child_comspec_path(), console_fd(), door_carrier_lost_now);
    console_resume();
    door_check_signal();  // the BBS ended the shell: the door ends now
  }
  redraw_chat_screen(true);
}
