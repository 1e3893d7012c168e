// door_getc, its sysop-only forms and door_key_pressed: the key wait with
// the carrier, idle and time-limit watch.
#include <cstdlib>

#include "door/comm/comm.h"
#include "door/screen/local_keyboard.h"
#include "door/screen/multitasker.h"
#include "door/screen/status_line.h"
#include "door/startup/door_info.h"
#include "door/startup/door_signals.h"
#include "door/startup/time_account.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "platform/dos/dos_clock.h"
#include "platform/time/bios_tick.h"

namespace {

constexpr long SECONDS_PER_DAY = 86400;
constexpr long IDLE_PERIOD_SECONDS = 60;
constexpr int IDLE_PERIODS = 3;

long seconds_since_midnight() {
  DosTime now{};
  dos_get_time(&now);
  return now.hour * 3600L + now.minute * 60L + now.second;
}

void end_if_no_carrier() {
  if (door_carrier_lost()) std::exit(0);
}

[[noreturn]] void end_with(const char *message) {
  door_set_color(14, 0);
  door_printf("%s", message);
  bios_delay(1000);
  std::exit(0);
}

// Whether the caller's bytes are keys, or are thrown away as they come
// because only the sysop may answer.
enum class CallerBytes { keys, discarded };

bool caller_key_waiting(CallerBytes caller) {
  if (caller == CallerBytes::keys) return door_caller_key_ready() != 0;
  door_caller_purge();
  return false;
}

// Whether the wait draws the status bar, or leaves the screen to a window.
enum class StatusBar { drawn, left };

void wait_key(CallerBytes caller, StatusBar bar = StatusBar::drawn) {
  long reference = seconds_since_midnight();
  if (bar == StatusBar::drawn) status_line_draw();
  end_if_no_carrier();
  int idle_periods = 0;
  while (local_key_waiting() == 0 && !caller_key_waiting(caller)) {
    door_check_signal();
    end_if_no_carrier();
    const long now = seconds_since_midnight();
    long elapsed = now - reference;
    if (elapsed < 0) elapsed += SECONDS_PER_DAY;
    if (elapsed > IDLE_PERIOD_SECONDS) {
      if (bar == StatusBar::drawn) status_line_draw();
      reference = now;
      if (++idle_periods == IDLE_PERIODS) end_with("\nKeyboard input time has expired!\n");
    }
    if (door_time_left() < 1) end_with("\nSorry, your time has expired!\n");
    multitasker_release();
  }
}

}  // namespace

void door_wait_key() { wait_key(CallerBytes::keys); }

int door_read_key(KeySide *side) {
  for (;;) {
    door_wait_key();
    if (local_key_waiting() != 0) {
      const int key = sysop_hot_key();
      if (key == 0) continue;  // a hot key: wait afresh, idle count and reference anew
      if (side != nullptr) *side = KeySide::sysop;
      return key;
    }
    if (side != nullptr) *side = KeySide::caller;
    return door_caller_key();
  }
}

int door_getc() { return door_read_key(nullptr); }

int door_sysop_getc() {
  for (;;) {
    wait_key(CallerBytes::discarded);
    const int key = sysop_hot_key();
    door_caller_purge();  // what came while the key was read or a hot key was served
    if (key != 0) return key;
  }
}

int door_sysop_key() {
  wait_key(CallerBytes::discarded, StatusBar::left);
  const int key = local_get_key();
  door_caller_purge();
  return key;
}

int door_key_pressed() {
  if (local_key_waiting() != 0) return 1;
  return door_caller_key_ready();
}
