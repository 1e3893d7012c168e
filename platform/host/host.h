// The host's small idioms, each in one place: the monotonic clock, sleeping,
// writing a buffer whole, retrying a call a signal interrupted, and the
// report of a host call that failed.
//
// All but the reports are async-signal-safe (they use only clock_gettime,
// clock_nanosleep, write and poll), so signal handlers and a child between
// fork() and exec() may call them.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>

// A clock's reading (or a span) in whole milliseconds.
inline uint64_t host_ms_of(const timespec &ts) {
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// A span of whole milliseconds as a timespec (for timers and waits).
inline timespec host_timespec_of(uint64_t ms) {
  return timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
}

// Milliseconds on the monotonic clock: it never steps with the date, so
// deadlines and intervals measured on it hold when the sysop sets the time.
uint64_t host_monotonic_ms();

// The same clock, coarse: read from the vDSO's page without a system call or
// a cycle-counter read, for code that asks for the time on every port access
// or byte sent. It trails host_monotonic_ms by up to host_coarse_step_ms.
inline uint64_t host_coarse_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return host_ms_of(ts);
}
uint64_t host_coarse_step_ms();

// Sleeps `ms` milliseconds. A signal's handler runs and the sleep goes on
// for the time left: a delay the program asked for is a delay in full.
void host_sleep_ms(uint32_t ms);

// Sleeps until host_monotonic_ms() reaches `at_ms`; signals as above.
void host_sleep_until_ms(uint64_t at_ms);

// Sleeps up to `ms` milliseconds, and less when a signal's handler runs: for
// a wait with nothing to watch whose caller must look at what a handler set
// (the BBS asking the door to end), as pause() does without a limit.
void host_pause_ms(uint32_t ms);

// Calls `call` again while it fails with EINTR (-1 and errno EINTR: a
// signal's handler ran before it could finish) and gives what it returned
// last. For calls that report EINTR through errno (read, write, poll,
// waitpid, fcntl, flock ...), not for the clock_nanosleep family, which
// returns the error; a call with a timeout starts it afresh.
template <typename Call>
auto host_retry(Call &&call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// How long host_write_all waits by default for a descriptor that takes
// nothing: a terminal or pipe whose reader has stopped reading.
inline constexpr int HOST_WRITE_STALL_MS = 1000;

// Writes all `size` bytes to `fd`, again and again as the host takes parts
// of them (a pipe, a terminal, a signal during a write). On a non-blocking
// descriptor that is full it waits for room, giving up when it took nothing
// for `stall_ms`. True when every byte is written; false with errno set
// otherwise (EAGAIN after a stall), with an unknown part of the bytes sent.
bool host_write_all(int fd, const void *data, size_t size, int stall_ms = HOST_WRITE_STALL_MS);

// The report of a problem on standard error, the channel the platform's
// messages use: "LABEL: WHAT: REASON", where LABEL names the line, device,
// file or program (COM1, DOOR_CONSOLE, ttprot) and WHAT says what could not
// be done. Never ends the program, and keeps errno as it was. Not for
// signal handlers (it uses stdio).
void host_report(const char *label, const char *what, const char *reason);

// The report of a host call that failed: host_report with errno's reason.
// Call it straight after the failed call, while errno still says why.
void host_report_failure(const char *label, const char *what);

// The same for a call on the terminal, pipe or socket `fd`, unless its other
// side is gone: a terminal that hung up refuses everything (its modes, its
// modem lines), which is no news to anyone.
void host_report_failure_on(int fd, const char *label, const char *what);
