// door_init in its order, and the library's exit routine.
#include "door/startup/door_init.h"

#include <cstdlib>
#include <cstring>

#include "door/comm/comm.h"
#include "door/screen/cursor.h"
#include "door/screen/multitasker.h"
#include "door/screen/screen.h"
#include "door/screen/status_line.h"
#include "door/startup/door_info.h"
#include "door/startup/door_signals.h"
#include "door/startup/door_startup.h"
#include "door/startup/time_account.h"
#include "door/terminal/door_output.h"
#include "platform/console/console_socket.h"
#include "platform/time/bios_tick.h"

namespace {

// Brings the door up in a fixed order and registers its way out. door_init lets door_read_startup
// fill door_info, opens the port from it, registers exit_hook and the signals, and paints the
// local screen last. An exit before the registration therefore skips door_exit_handler.
void exit_hook() { door_exit_handler(); }

// The program's name without its directory, for doorconsole list.
const char *program_name(int argc, char **argv) {
  if (argc < 1 || argv[0] == nullptr) return "";
  const char *slash = std::strrchr(argv[0], '/');
  return slash != nullptr ? slash + 1 : argv[0];
}

}  // namespace

void door_read_startup(int argc, char **argv) {
  // Stored first, because read_config_header and door_check_irq take the arguments from these
  // globals.
  door_argc = argc;
  door_argv = argv;
  multitasker_detect();
  screen_init();
  read_config_header();
  door_set_first_name();
  fossil_detect();
  door_check_irq();
}

void door_init(int argc, char **argv) {
  door_read_startup(argc, argv);
  console_socket_set_identity(door_info.node, program_name(argc, argv), door_info.user_name);
  comm_open(door_info.com_port);
  comm_set_port(door_info.locked_rate != 0 ? door_info.locked_rate : door_info.baud_rate, 8, 0, 1);
  std::atexit(exit_hook);
  // Exit routines run in reverse order of registration, so this one's exiting flag is set before
  // exit_hook runs.
  door_catch_signals();
  door_info.start_time = door_clock_now();
  screen_fill(1, 1, 25, 80, ' ', 0x07);
  cursor_move(1, 1);
  status_line_draw();
}

void door_exit_handler() {
  door_set_color(7, 0);
  bios_delay(1000);
  comm_close();
  screen_fill(1, 1, 25, 80, ' ', 0x07);
  cursor_move(1, 1);
}
