// Spinner frames and chimes; every pause blocks in the host.
#include "pagewave/page_alert.h"

#include "door/door_signals.h"
#include "door/local_keyboard.h"
#include "door/terminal_output.h"
#include "pagewave/pager_settings.h"
#include "platform/bios_tick.h"
#include "platform/speaker.h"

namespace {

constexpr int ALERT_CYCLES = 20;
constexpr int SPIN_PAUSE_MS = 10;
constexpr const char *SPINNER[] = {"\x1b[u|", "\x1b[u/", "\x1b[u-", "\x1b[u\\", "\x1b[u|"};

struct Tone {
  unsigned hertz;
  unsigned ms;
};

constexpr Tone VIP_CHIME[] = {{1000, 100}, {700, 100}, {600, 100}, {500, 100},
                              {600, 100},  {700, 100}, {1000, 100}};
constexpr Tone CALLER_CHIME[] = {{774, 800}};

void chime() {
  if (pager.vip_caller) {
    for (const Tone &t : VIP_CHIME) speaker_tone(t.hertz, t.ms);
  } else {
    for (const Tone &t : CALLER_CHIME) speaker_tone(t.hertz, t.ms);
  }
}

void cycle() {
  door_printf("\x1b[s");
  for (const char *frame : SPINNER) {
    bios_delay(SPIN_PAUSE_MS);
    door_printf("%s", frame);
  }
  bios_delay(SPIN_PAUSE_MS);
  chime();
  for (const char *frame : SPINNER) {
    door_printf("%s", frame);
    bios_delay(SPIN_PAUSE_MS);
  }
  door_printf("\x1b[u.");
}

}  // namespace

int alert_sysop() {
  for (int i = 0; i < ALERT_CYCLES; ++i) {
    cycle();
    door_check_signal();
    if (local_key_waiting() != 0) return 1;
  }
  return 0;
}
