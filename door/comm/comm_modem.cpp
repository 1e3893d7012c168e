// Talking to the modem itself: command strings with pauses, and hanging up.
#include "door/comm/comm.h"
#include "door/comm/comm_state.h"
#include "platform/time/bios_tick.h"

namespace {

constexpr uint32_t TILDE_PAUSE_MS = 500;
constexpr uint32_t BYTE_PAUSE_MS = 50;
constexpr int HANG_UP_SECONDS = 10;
constexpr uint32_t CARRIER_POLL_MS = 5;

// Waits until the carrier drops or `seconds` have passed on the run-time
// clock (elapsed ticks / 18.2).
void wait_for_carrier_drop(int seconds) {
  uint16_t start = bios_tick();
  while (comm_carrier()) {
    auto elapsed = static_cast<uint16_t>(bios_tick() - start);
    if (elapsed * 10 >= seconds * 182) return;
    bios_delay(CARRIER_POLL_MS);
  }
}

}  // namespace

void comm_send_modem_string(const char *text) {
  CommMode mode = comm_mode();
  if (mode == CommMode::local || mode == CommMode::inert) return;
  for (const char *p = text; *p; ++p) {
    if (*p == '~') {
      bios_delay(TILDE_PAUSE_MS);
    } else if (*p == '^') {
      if (p[1] != '\0') {
        ++p;
        comm_putc(static_cast<uint8_t>(*p - 64));
      }
      bios_delay(BYTE_PAUSE_MS);
    } else {
      comm_putc(static_cast<uint8_t>(*p));
      bios_delay(BYTE_PAUSE_MS);
    }
  }
}

void door_hang_up() {
  if (comm_mode() == CommMode::local || !comm_carrier()) return;
  comm_set_dtr(0);
  wait_for_carrier_drop(HANG_UP_SECONDS);
  comm_set_dtr(1);
  if (comm_carrier()) {
    comm_send_modem_string("~~~+++~~~ATH0^M");
    wait_for_carrier_drop(HANG_UP_SECONDS);
  }
}
