// Spinner frames and chimes; every pause blocks in the host.
#include "pagewave/page_alert.h"

#include "door/screen/console_page.h"
#include "door/screen/local_keyboard.h"
#include "door/startup/door_info.h"
#include "door/startup/door_signals.h"
#include "door/terminal/door_output.h"
#include "pagewave/pager_settings.h"
#include "platform/console/speaker.h"
#include "platform/time/bios_tick.h"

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
  // The sysop may be at no console of the door's: attached and watching
  // doorconsole clients and the notify program hear of the page too.
  console_page_alert(door_info.node, door_info.user_name, pager.reason);
  int answered = 0;
  for (int i = 0; i < ALERT_CYCLES && answered == 0; ++i) {
    cycle();
    door_check_signal();
    answered = local_key_waiting();
  }
  console_page_end();
  return answered != 0 ? 1 : 0;
}
