// run_chat's loop: the sysop's keys, the caller's bytes, the clock, the
// elapsed counter and the carrier, in that order, blocking in the host
// whenever neither side has anything waiting.
#include "pagewave/chat.h"

#include <cstdlib>
#include <cstring>

#include "door/comm/comm.h"
#include "door/screen/local_keyboard.h"
#include "door/screen/multitasker.h"
#include "door/startup/door_info.h"
#include "door/startup/door_signals.h"
#include "door/terminal/door_display.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "pagewave/chat_keys.h"
#include "pagewave/chat_log.h"
#include "pagewave/chat_pane.h"
#include "pagewave/chat_screen.h"
#include "pagewave/clock_text.h"
#include "pagewave/pager_settings.h"
#include "platform/dos/dos_clock.h"
#include "platform/time/bios_tick.h"

namespace {

constexpr int ESCAPE = 27;

struct ChatClock {
  int remembered_second;
  int minutes;
  int seconds;
};

[[noreturn]] void carrier_lost() {
  pane_make_notice_room(&sysop_pane);
  door_set_color(15, 4);
  door_printf("USER DISCONNECTED returning to BBS...");
  chat_log_end(CHAT_END_CARRIER_LOST);
  bios_delay(500);
  std::exit(0);
}

void tick(ChatClock *clock) {
  if (make_time_text(pager.time_text) != 0) show_clock();
  DosTime now{};
  dos_get_time(&now);
  if (now.second == clock->remembered_second) return;
  clock->remembered_second = now.second;
  if (++clock->seconds == 60) {
    clock->seconds = 0;
    ++clock->minutes;
  }
  show_elapsed(clock->minutes, clock->seconds);
}

bool input_waiting() { return local_key_waiting() != 0 || door_caller_key_ready() != 0; }

}  // namespace

void caller_key() {
  const int key = door_caller_key();
  if (key == CALLER_KEY_NONE) return;
  std::memset(chat_carry, 0, sizeof chat_carry);
  pane_input_point(&caller_pane);
  if (key <= 0 || key == ESCAPE || key >= BIOS_EXTENDED) return;  // no cursor or function key
  pane_type(&caller_pane, key);
}

void chat_hang_up() {
  chat_log_end(CHAT_END_HANG_UP);
  door_hang_up();
  std::exit(0);
}

void reset_serial_port() {
  comm_close();
  comm_open(door_info.com_port);
}

void run_chat() {
  door_display_file(pager.screen_path);
  read_frame_colours();
  draw_pane_titles();
  ChatClock clock = {0, 0, 0};
  pane_reset_all();
  // The clock from the start: a log switched on by a key that was already
  // waiting gets the time too.
  make_time_text(pager.time_text);
  show_clock();
  pane_input_point(&sysop_pane);
  for (;;) {
    door_check_signal();
    if (sysop_key() == ESCAPE) return;
    caller_key();
    tick(&clock);
    if (comm_carrier() == 0) carrier_lost();
    if (!input_waiting()) multitasker_release();
  }
}
