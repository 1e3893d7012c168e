// The host's small idioms: the monotonic clock, sleeps, whole writes and the
// report of a failed host call.
#include "platform/host/host.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

timespec span_of_ms(uint64_t ms) {
  return timespec{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
}

}  // namespace

uint64_t host_monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return host_ms_of(ts);
}

uint64_t host_coarse_step_ms() {
  // The kernel's tick, as the clock's resolution says; a part of a
  // millisecond counts as a whole one.
  timespec res{};
  clock_getres(CLOCK_MONOTONIC_COARSE, &res);
  return host_ms_of(res) + 1;
}

void host_sleep_ms(uint32_t ms) {
  // Interrupted, clock_nanosleep leaves the time still to sleep in `left`.
  timespec left = span_of_ms(ms);
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

void host_sleep_until_ms(uint64_t at_ms) {
  // An absolute deadline needs no arithmetic after a signal: just sleep again.
  const timespec at = span_of_ms(at_ms);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

void host_pause_ms(uint32_t ms) {
  const timespec span = span_of_ms(ms);
  clock_nanosleep(CLOCK_MONOTONIC, 0, &span, nullptr);  // EINTR ends it: that is the point
}

bool host_write_all(int fd, const void *data, size_t size, int stall_ms) {
  const auto *p = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t n = host_retry([&] { return ::write(fd, p, size); });
    if (n > 0) {
      p += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Full and non-blocking: wait for room, or for a reader that is gone
      // (the next write then says so).
      pollfd want{fd, POLLOUT, 0};
      if (host_retry([&] { return ::poll(&want, 1, stall_ms); }) > 0) continue;
      errno = EAGAIN;
      return false;
    }
    if (n == 0) errno = EIO;  // took nothing and said nothing: never loop on it
    return false;
  }
  return true;
}

void host_report(const char *label, const char *what, const char *reason) {
  const int saved = errno;
  std::fprintf(stderr, "%s: %s: %s\n", label, what, reason);
  errno = saved;
}

void host_report_failure(const char *label, const char *what) {
  host_report(label, what, std::strerror(errno));
}

void host_report_failure_on(int fd, const char *label, const char *what) {
  const int err = errno;
  pollfd p{fd, 0, 0};  // POLLHUP and POLLERR come whatever is asked for
  const bool gone = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
  errno = err;
  if (!gone) host_report_failure(label, what);
}
