// Servicing, idle waits and the reset of the PC's serial side.
#include "platform/serial/pc_serial.h"

#include <poll.h>

#include "platform/host/host.h"
#include "platform/serial/cpu.h"
#include "platform/serial/fossil.h"
#include "platform/serial/host_line.h"
#include "platform/serial/pic.h"
#include "platform/serial/uart.h"
#include "platform/time/bios_tick.h"

namespace {

// Treats the UART and FOSSIL lines as one set for waiting. An idle wait sleeps in poll() on their
// descriptors only when no input is pending, and ends with a service pass either way.
constexpr int MAX_WAIT_FDS = 8;

}  // namespace

void pc_serial_service() {
  uart_service(true);
  if (cpu_interrupts_enabled()) pic_deliver();
}

bool pc_serial_pending() { return uart_input_pending(); }

int pc_serial_wait_fds(int *fds, int max) {
  int n = uart_wait_fds(fds, max);
  int more[MAX_WAIT_FDS];
  int m = fossil_wait_fds(more, MAX_WAIT_FDS);
  for (int i = 0; i < m; ++i) {
    bool seen = false;
    // Both sides may report one descriptor: 5 from the UART and 5, 7 from the FOSSIL give 5, 7.
    for (int j = 0; j < n; ++j) seen = seen || fds[j] == more[i];
    if (!seen && n < max) fds[n++] = more[i];
  }
  return n;
}

void pc_serial_idle(int timeout_ms) {
  if (!pc_serial_pending()) {
    int fds[MAX_WAIT_FDS];
    int n = pc_serial_wait_fds(fds, MAX_WAIT_FDS);
    pollfd polls[MAX_WAIT_FDS];
    for (int i = 0; i < n; ++i) polls[i] = pollfd{fds[i], POLLIN, 0};
    // Gathered output goes out before the sleep; otherwise a caller might not see the prompt being
    // waited on.
    bios_before_wait();
    host_retry([&] { return poll(polls, static_cast<nfds_t>(n), timeout_ms); });
  }
  pc_serial_service();
}

void pc_serial_reset() {
  host_line_close_all();
  uart_reset();
  pic_reset();
  cpu_reset();
}
