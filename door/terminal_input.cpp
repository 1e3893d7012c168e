// door_getc with its limits, the hot keys, line input and terminal detection.
#include "door/terminal_input.h"

#include <cstdint>
#include <cstdlib>

#include "door/comm.h"
#include "door/door_info.h"
#include "door/local_keyboard.h"
#include "door/multitasker.h"
#include "door/status_line.h"
#include "door/terminal_output.h"
#include "door/time_account.h"
#include "platform/bios_tick.h"
#include "platform/dos_clock.h"

// Waits for keys from the caller or the local keyboard, and builds line input and terminal
// detection on those reads. door_getc loops over wait_for_key, which ends the program when a limit
// is passed, and lets sysop_hot_key serve local hot keys before a key is returned. Detection
// bypasses that loop: it empties the line, sends a query and judges the first byte wait_reply
// gets.
SysopHotKeyAction sysop_shell_action = nullptr;
SysopHotKeyAction sysop_chat_action = nullptr;

namespace {

constexpr int IDLE_MINUTES = 3;
// Extended keys are 256 plus the scan code: Alt+D, scan code 32, is 288.
constexpr int KEY_ALT_D = 288;
constexpr int KEY_F6 = 320;
constexpr int KEY_F7 = 321;
constexpr int KEY_F9 = 323;
constexpr int KEY_F10 = 324;
constexpr int KEY_HOME = 327;

bool remote() { return door_info.baud_rate != 0; }

long seconds_since_midnight() {
  DosTime now{};
  dos_get_time(&now);
  return now.hour * 3600L + now.minute * 60L + now.second;
}

// Ends the door with a yellow notice to the caller.
[[noreturn]] void end_with(const char *notice) {
  door_set_color(14, 0);
  door_printf("%s", notice);
  bios_delay(1000);
  std::exit(0);
}

void lost_carrier_check() {
  if (remote() && comm_carrier() == 0) std::exit(0);
}

// Waits until a key is waiting on either side, watching the limits.
void wait_for_key() {
  long reference = seconds_since_midnight();
  status_line_draw();
  lost_carrier_check();
  int idle_minutes = 0;
  // In local mode the line is not asked at all; only a local key ends the wait.
  while (local_key_waiting() == 0 && (!remote() || comm_char_ready() == 0)) {
    lost_carrier_check();
    long elapsed = seconds_since_midnight() - reference;
    // With a reference of 86390 and a clock now at 55, the difference of -86335 becomes 65
    // seconds.
    if (elapsed < 0) elapsed += 86400L;  // midnight passed
    if (elapsed > 60) {
      status_line_draw();
      reference = seconds_since_midnight();
      // The count lives in this one call, so any key that ends the wait also clears the idle time.
      if (++idle_minutes == IDLE_MINUTES) end_with("\nKeyboard input time has expired!\n");
    }
    if (door_time_left() < 1) end_with("\nSorry, your time has expired!\n");
    multitasker_release();
  }
}

// Throws away whatever the caller has sent so far.
void discard_waiting() {
  while (comm_carrier() != 0 && comm_char_ready() != 0) comm_getc();
}

// Reads the rest of a terminal's answer, a second at a time.
void discard_answer() {
  // Each byte starts a new one-second wait, so the answer counts as over after a second of
  // silence.
  while (comm_carrier() != 0 && wait_reply(1) != -1) {
  }
}

int reply_seconds() { return door_info.baud_rate >= 2400 ? 3 : 6; }

// Sends a query with the erasing blanks after it, straight to the line.
void send_query(const char *query) {
  for (const char *p = query; *p; ++p) comm_putc(static_cast<unsigned char>(*p));
}

}  // namespace

int door_getc() {
  for (;;) {
    wait_for_key();
    // The wait has ended without a local key, so a caller's byte is there to read. When both sides
    // have one, the local key goes first.
    if (local_key_waiting() == 0) return comm_getc();
    const int key = sysop_hot_key();
    if (key != 0) return key;
    // A hot key was served: wait afresh, with a new idle count.
  }
}

int sysop_hot_key() {
  const int key = local_get_key();
  if (key < 256) return key;
  switch (key) {
    case KEY_F6:
      door_info.time_limit = static_cast<int16_t>(door_info.time_limit - 5);
      status_line_draw();
      return 0;
    case KEY_F7:
      door_info.time_limit = static_cast<int16_t>(door_info.time_limit + 5);
      status_line_draw();
      return 0;
    case KEY_F9:
      std::exit(0);
    case KEY_HOME:
      status_line_mode =
          status_line_mode == STATUS_LINE_FACTS ? STATUS_LINE_HELP : STATUS_LINE_FACTS;
      status_line_draw();
      return 0;
    case KEY_ALT_D:
      // With no shell installed the key goes back to the door as an ordinary one.
      if (sysop_shell_action == nullptr) return key;
      sysop_shell_action();
      return 0;
    case KEY_F10:
      if (sysop_chat_action == nullptr) return key;
      sysop_chat_action();
      return 0;
    default:
      return key;
  }
}

char *door_gets(char *buffer, int size) {
  int length = 0;
  if (size > 0) buffer[0] = '\0';
  for (;;) {
    const int key = door_getc();
    if (key == 13) break;
    if (key == 8) {
      // At the start of the line a backspace does nothing, so it cannot rub out a prompt before
      // it.
      if (length > 0) {
        buffer[--length] = '\0';
        door_printf("\b \b");
      }
    } else if (length < size - 1) {
      buffer[length++] = static_cast<char>(key & 0xFF);
      buffer[length] = '\0';
      door_putc(key & 0xFF);
    }
  }
  door_putc('\n');
  return buffer;
}

int door_key_pressed() {
  if (local_key_waiting() != 0) return 1;
  return remote() ? comm_char_ready() : 0;
}

int wait_reply(int seconds) {
  const uint16_t start = bios_tick();
  for (;;) {
    if (comm_carrier() == 0) std::exit(0);
    if (comm_char_ready() != 0) return comm_getc();
    // The cast to 16 bits keeps the count right when the tick counter wraps: from 65530 to 10 is
    // 16 ticks.
    const auto ticks = static_cast<uint16_t>(bios_tick() - start);
    // At 18.2 ticks a second, a 3-second wait gives up at tick 55.
    if (ticks / 18.2 >= seconds) return -1;
    multitasker_release();
  }
}

int door_detect_ansi() {
  if (!remote()) return 1;
  // Keys typed ahead must go first, or one of them would be taken for the answer.
  discard_waiting();
  // Four backspace-blank-backspace groups rub out the query's four characters on a terminal that
  // prints them.
  send_query("\x1b[6n\b \b\b \b\b \b\b \b");
  // A cursor report begins with ESC, 27; its remaining bytes are then drained so that door_getc
  // does not read them as keys.
  if (wait_reply(reply_seconds()) != 27) return 0;
  discard_answer();
  return 1;
}

int door_detect_rip() {
  if (!remote()) return 0;
  discard_waiting();
  send_query("\x1b[!\b \b\b \b\b \b");
  if (wait_reply(reply_seconds()) != 'R') return 0;
  discard_answer();
  return 1;
}
