// A host with no multitasker, and the idle call that blocks in the host.
#include "platform/idle/multitasker.h"

#include <poll.h>

#include <ctime>

#include "platform/console/bios_key.h"
#include "platform/console/console.h"
#include "platform/host/host.h"
#include "platform/serial/pc_serial.h"
#include "platform/time/bios_tick.h"

namespace {

constexpr MultitaskerAnswers PLAIN_DOS = {0xFF, 0x00, 6, 22};
constexpr int MAX_LINE_FDS = 8;
constexpr uint64_t FIRST_WAIT_MS = 10;

// The DOS clock's source, which the sysop (or a test) may set or speed up.
uint64_t wall_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return host_ms_of(ts);
}

// How fast the DOS clock runs against the monotonic one, as seen over the
// last wait: 1 on a plain host, more under a clock sped up for tests (or
// after the time was set forward, which the next wait corrects).
uint64_t last_wall_ms = 0;
uint64_t last_mono_ms = 0;
uint64_t clock_rate = 1;

void note_clock_rate() {
  const uint64_t wall = wall_ms();
  const uint64_t mono = host_monotonic_ms();
  if (last_mono_ms != 0 && mono - last_mono_ms >= 5 && wall > last_wall_ms) {
    const uint64_t rate = (wall - last_wall_ms) / (mono - last_mono_ms);
    clock_rate = rate < 1 ? 1 : rate > 10000 ? 10000 : rate;
  }
  last_wall_ms = wall;
  last_mono_ms = mono;
}

// Until just past the next second of the DOS clock, in host milliseconds.
int until_next_second_ms() {
  const uint64_t wall = wall_ms();
  const uint64_t left = 1000 - wall % 1000 + 2;
  uint64_t host = (left + clock_rate - 1) / clock_rate;
  if (last_mono_ms == 0 && host > FIRST_WAIT_MS) host = FIRST_WAIT_MS;  // the rate is not known yet
  return static_cast<int>(host < HOST_IDLE_MS ? host : HOST_IDLE_MS);
}

MultitaskerAnswers answers = PLAIN_DOS;
MultitaskerCalls calls = {};
uint64_t wake_at_ms = 0;  // on the monotonic clock; 0: none asked for

// Watches the console only while its keys can be taken (`want_keys`), or a
// full buffer would turn the wait into a spin.
void wait_in_host(bool want_keys) {
  ++calls.host_waits;
  int timeout = until_next_second_ms();
  const int escape = bios_keyboard_timeout_ms();
  if (escape >= 0 && escape < timeout) timeout = escape;
  if (wake_at_ms != 0) {
    const uint64_t now = host_monotonic_ms();
    const int left = now >= wake_at_ms ? 0 : static_cast<int>(wake_at_ms - now);
    if (left < timeout) timeout = left;
    wake_at_ms = 0;  // for this wait: a reader still holding bytes asks again
  }
  int fds[MAX_LINE_FDS];
  const int n = pc_serial_wait_fds(fds, MAX_LINE_FDS);
  pollfd lines[MAX_LINE_FDS];
  for (int i = 0; i < n; ++i) lines[i] = pollfd{fds[i], POLLIN, 0};
  console_wait_input_or(timeout, want_keys, lines, n);
  note_clock_rate();
}

}  // namespace

uint8_t dos_desqview_query() { return answers.desqview_al; }
uint8_t dos_windows_query() { return answers.windows_al; }

void dos_version(uint8_t *major, uint8_t *minor) {
  *major = answers.dos_major;
  *minor = answers.dos_minor;
}

void desqview_release() {
  ++calls.desqview;
  host_idle();
}

void dos_release_time_slice() {
  ++calls.int2f_1680;
  host_idle();
}

void os2_idle() {
  ++calls.os2_idle;
  host_idle();
}

void host_idle() {
  ++calls.host_idle;
  bios_before_wait();
  // Received serial bytes still owed to the program skip the wait, and so
  // does a key the pump finds (one sent as the picture just went out): the
  // program would otherwise wait out the second with it in the buffer. The
  // serial side is serviced after the wait.
  if (!pc_serial_pending()) {
    bool took_key = false;
    const bool want_keys = bios_keyboard_pump(&took_key);
    if (!took_key) wait_in_host(want_keys);
  }
  pc_serial_service();
}

void host_idle_wake_within(int ms) {
  const uint64_t at = host_monotonic_ms() + static_cast<uint64_t>(ms < 0 ? 0 : ms);
  if (wake_at_ms == 0 || at < wake_at_ms) wake_at_ms = at;
}

void multitasker_set_answers(const MultitaskerAnswers *a) { answers = a ? *a : PLAIN_DOS; }

MultitaskerCalls multitasker_calls() { return calls; }
