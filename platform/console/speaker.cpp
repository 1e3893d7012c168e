// Tones through the Linux console's KIOCSOUND, or the terminal bell.
#include "platform/console/speaker.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include "platform/console/console.h"
#include "platform/time/bios_tick.h"

namespace {

// KIOCSOUND takes a divisor of this clock, not a frequency: 440 Hz becomes 1193180 / 440 = 2711.
constexpr unsigned long PIT_HERTZ = 1193180;

bool is_virtual_terminal(int fd) {
  char type = 0;
  return ioctl(fd, KDGKBTYPE, &type) == 0;
}

}  // namespace

void speaker_on(unsigned hertz) {
  const int fd = console_fd();
  if (hertz == 0) return;
  if (fd >= 0 && is_virtual_terminal(fd)) {
    const unsigned long divisor = PIT_HERTZ / hertz;
    // A pitch above the clock rate divides to 0, which would silence the speaker, so 1 is the
    // least divisor passed.
    ioctl(fd, KIOCSOUND, divisor > 0 ? divisor : 1);
  } else {
    console_bell();
  }
}

void speaker_off() {
  const int fd = console_fd();
  if (fd >= 0 && is_virtual_terminal(fd)) ioctl(fd, KIOCSOUND, 0UL);
}

// Blocks for the whole of `ms`; 0 hertz starts no tone but still waits.
void speaker_tone(unsigned hertz, unsigned ms) {
  speaker_on(hertz);
  bios_delay(ms);
  speaker_off();
}
