// door_detect_ansi, door_detect_rip and wait_reply.
#include "door/terminal/door_detect.h"

#include <cstdint>
#include <cstdlib>

#include "door/comm/comm.h"
#include "door/screen/multitasker.h"
#include "door/startup/door_info.h"
#include "door/startup/door_signals.h"
#include "platform/time/bios_tick.h"

namespace {

// Probes the caller's terminal by sending a query and judging the first byte that comes back.
// Stale input is discarded before the query, and the rest of a matching answer after it, so
// neither is mistaken for a reply or for typing.
constexpr int ESC = 27;

void discard_waiting() {
  while (comm_carrier() != 0 && comm_char_ready() != 0) comm_getc();
}

void send(const char *bytes) {
  for (const char *p = bytes; *p != '\0'; ++p) comm_putc(static_cast<unsigned char>(*p));
}

// Slow callers get longer to answer.
int answer_seconds() { return door_info.baud_rate >= 2400 ? 3 : 6; }

// Stops after a full second of silence.
void discard_answer() {
  while (comm_carrier() != 0 && wait_reply(1) != -1) {
  }
}

}  // namespace

int wait_reply(int seconds) {
  const uint16_t start = bios_tick();
  for (;;) {
    door_check_signal();
    if (comm_carrier() == 0) std::exit(0);
    if (comm_char_ready() != 0) return comm_getc();
    // The 16-bit cast survives a counter wrap: from 65530 to 10 is 16 ticks.
    const auto ticks = static_cast<uint16_t>(bios_tick() - start);
    if (ticks / 18.2 >= seconds) return -1;
    multitasker_release();
  }
}

int door_detect_ansi() {
  if (door_info.baud_rate == 0) return 1;
  discard_waiting();
  // One rub-out for each of the four query bytes, for terminals that print them.
  send("\x1b[6n\b \b\b \b\b \b\b \b");
  if (wait_reply(answer_seconds()) != ESC) return 0;
  discard_answer();
  return 1;
}

int door_detect_rip() {
  if (door_info.baud_rate == 0) return 0;
  discard_waiting();
  send("\x1b[!\b \b\b \b\b \b");
  if (wait_reply(answer_seconds()) != 'R') return 0;
  discard_answer();
  return 1;
}
