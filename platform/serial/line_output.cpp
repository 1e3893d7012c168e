// The host line's write path: the output ring, its writers, the flusher
// thread and the stall that counts as a lost carrier.
#include "platform/serial/line_output.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/dos/child_program.h"
#include "platform/host/host.h"
#include "platform/serial/host_line.h"
#include "platform/serial/host_line_state.h"
#include "platform/time/background_thread.h"
#include "platform/time/bios_tick.h"

namespace {

constexpr uint64_t RING_MASK = LINE_OUTPUT_SIZE - 1;
constexpr uint64_t FLUSH_AT = LINE_OUTPUT_SIZE / 2;
// Without a description of our own a blocking pipe takes this much whole
// once poll() reports room, and a terminal nearly so.
constexpr size_t FALLBACK_CHUNK = 4096;
constexpr int MAX_LINES = 8;
constexpr int STALL_POLL_MS = 1000;  // the flusher's look at a line that takes nothing

// Allocated once and never freed: the flusher may still wait on them while
// the program's statics are destroyed at exit.
struct WritePath {
  std::mutex writers;  // one writer at a time; guards `lines`
  HostLine *lines[MAX_LINES] = {};
  // The flusher's timer and what it is armed for; guards the fields below.
  std::mutex timer_mutex;
  int timer_fd = -1;  // the flusher sleeps in poll() on it
  bool flusher_running = false;
  // The program put bytes since its last wait: the flusher looks at the
  // lines until the program waits again, in case no wait comes soon.
  bool batch_open = false;
  uint64_t look_ms = FLUSH_DELAY_MS;  // the spacing of the flusher's looks
  // The looks are spaced out: the producer's next byte brings them back to
  // FLUSH_DELAY_MS, so a byte put late in a long computation still goes out
  // soon. Read by the producer per byte without the mutex.
  std::atomic<bool> looks_spaced{false};
};

WritePath *path_state = new WritePath;
std::atomic<uint64_t> stall_limit{LINE_STALL_LIMIT_MS};

WritePath &state() { return *path_state; }

// A child of fork() has the locks as the parent's threads left them, no
// flusher and the parent's timer (one timer for both descriptors): it
// starts afresh.
void after_fork_in_child() {
  WritePath *fresh = new WritePath;
  for (int i = 0; i < MAX_LINES; ++i) fresh->lines[i] = path_state->lines[i];
  if (path_state->timer_fd >= 0) close(path_state->timer_fd);
  path_state = fresh;
}

// Arms the flusher's timer (0: disarms it); the caller holds timer_mutex.
void set_timer(WritePath &s, uint64_t first_ms, uint64_t every_ms) {
  if (s.timer_fd < 0) return;
  itimerspec when{host_timespec_of(every_ms), host_timespec_of(first_ms)};
  timerfd_settime(s.timer_fd, 0, &when, nullptr);
}

bool is_full(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

ssize_t host_write(HostLine *line, const uint8_t *bytes, size_t n) {
  if (line->kind == LineKind::socket) {
    return send(line->out_fd, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  if (line->out.writer_fd >= 0) return write(line->out.writer_fd, bytes, n);
  pollfd p{line->out_fd, POLLOUT, 0};
  if (poll(&p, 1, 0) <= 0) {
    errno = EAGAIN;
    return -1;
  }
  if (!(p.revents & POLLOUT)) {
    errno = EPIPE;
    return -1;
  }
  return write(line->out_fd, bytes, n < FALLBACK_CHUNK ? n : FALLBACK_CHUNK);
}

void lose_output(HostLine *line) {
  line->output_gone.store(true);
  line->out.tail.store(line->out.head.load());
}

bool stalled_too_long(const HostLine *line) {
  const uint64_t since = line->out.stalled_since_ms.load();
  return since != 0 && bios_clock_ms() - since >= stall_limit.load();
}

// Writes what the host takes now; the caller holds the writers' lock. True
// when the host refused some of it (the line is full).
bool write_out(HostLine *line) {
  LineOutput &o = line->out;
  if (line->kind == LineKind::dead || line->output_gone.load()) return false;
  uint64_t t = o.tail.load();
  const uint64_t h = o.head.load();
  bool moved = false;
  while (t < h) {
    const size_t at = t & RING_MASK;
    const size_t run = h - t < LINE_OUTPUT_SIZE - at ? h - t : LINE_OUTPUT_SIZE - at;
    const ssize_t r = host_retry([&] { return host_write(line, o.ring + at, run); });
    if (r > 0) {
      t += static_cast<uint64_t>(r);
      o.tail.store(t);
      moved = true;
      continue;
    }
    if (r < 0 && is_full(errno)) break;
    lose_output(line);  // the other side is gone
    return false;
  }
  if (moved || t == h) {
    o.stalled_since_ms.store(0);
  } else if (o.stalled_since_ms.load() == 0) {
    const uint64_t now = bios_clock_ms();
    o.stalled_since_ms.store(now != 0 ? now : 1);
  }
  if (stalled_too_long(line)) {
    lose_output(line);
    return false;
  }
  return t < h;
}

// One pass over every line; true when some line's host refused bytes. With
// `all`, also when bytes came in while it wrote (a flush that must empty).
bool flush_pass(int *fds, int *count, bool all) {
  WritePath &s = state();
  std::lock_guard<std::mutex> hold(s.writers);
  *count = 0;
  for (HostLine *line : s.lines) {
    if (!line) continue;
    const bool refused = write_out(line);
    if (refused || (all && host_line_unsent(line) > 0 && !line->output_gone.load())) {
      fds[(*count)++] = line->out_fd;
    }
  }
  return *count > 0;
}

bool any_unsent() {
  WritePath &s = state();
  std::lock_guard<std::mutex> hold(s.writers);
  for (HostLine *line : s.lines) {
    if (line && host_line_unsent(line) > 0 && !line->output_gone.load()) return true;
  }
  return false;
}

// One look of the flusher: what the lines hold is written, and while a line
// refuses, written as room comes. True when something was owed.
bool flusher_look() {
  int fds[MAX_LINES];
  int count = 0;
  const bool owed = any_unsent();
  while (flush_pass(fds, &count, false)) {
    pollfd polls[MAX_LINES];
    for (int i = 0; i < count; ++i) polls[i] = pollfd{fds[i], POLLOUT, 0};
    poll(polls, static_cast<nfds_t>(count), STALL_POLL_MS);
  }
  return owed;
}

// The flusher sleeps on its timer: armed by the program's first byte after
// a wait, disarmed by the program's next wait, which writes what the lines
// hold itself. A prompt or an echoed key is written by that wait and wakes
// nobody; bytes put before a long computation (or any run of output without
// a wait) go out within FLUSH_DELAY_MS.
void flusher_main(WritePath *s) {
  pthread_setname_np(pthread_self(), "line-flusher");  // for top and the benchmarks
  for (;;) {
    pollfd p{s->timer_fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) continue;
    uint64_t expirations = 0;
    if (read(s->timer_fd, &expirations, sizeof expirations) < 0) continue;
    const bool wrote = flusher_look();
    std::lock_guard<std::mutex> hold(s->timer_mutex);
    if (!s->batch_open && !any_unsent()) {
      set_timer(*s, 0, 0);  // the program waits and nothing is owed
    } else if (wrote) {
      if (s->look_ms != FLUSH_DELAY_MS) set_timer(*s, FLUSH_DELAY_MS, FLUSH_DELAY_MS);
      s->look_ms = FLUSH_DELAY_MS;
      s->looks_spaced.store(false, std::memory_order_relaxed);
    } else if (s->look_ms < IDLE_LOOK_MAX_MS) {
      // The program computes without sending: looked at less often, until
      // it puts a byte again.
      s->look_ms *= 2;
      s->looks_spaced.store(true, std::memory_order_relaxed);
      set_timer(*s, s->look_ms, s->look_ms);
    }
  }
}

void start_flusher() {
  WritePath &s = state();
  std::lock_guard<std::mutex> hold(s.timer_mutex);
  if (s.flusher_running) return;
  s.timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (s.timer_fd < 0) {
    host_report_failure("line output", "cannot create the flusher's timer");
    return;
  }
  s.flusher_running = true;
  static bool fork_handler = false;
  if (!fork_handler) {
    fork_handler = true;
    pthread_atfork(nullptr, nullptr, after_fork_in_child);
  }
  background_thread_start([](void *path) { flusher_main(static_cast<WritePath *>(path)); }, &s);
}

// The program's first byte since its last wait: the flusher is to look in
// FLUSH_DELAY_MS, unless a wait comes first. A child of fork() that sends
// on the line (a relay) gets a flusher of its own here; one that only execs
// never does.
[[gnu::noinline]] void open_batch() {
  WritePath &s = state();
  if (!s.flusher_running) start_flusher();
  std::lock_guard<std::mutex> hold(s.timer_mutex);
  s.batch_open = true;
  s.look_ms = FLUSH_DELAY_MS;
  s.looks_spaced.store(false, std::memory_order_relaxed);
  set_timer(s, FLUSH_DELAY_MS, FLUSH_DELAY_MS);
}

// The program waits, having written what the lines hold; with `refused`
// the host had no room for some of it, and the flusher writes the rest as
// room comes while the program waits.
void close_batch(bool refused) {
  WritePath &s = state();
  std::lock_guard<std::mutex> hold(s.timer_mutex);
  if (!s.batch_open && !refused) return;
  s.batch_open = false;
  s.look_ms = FLUSH_DELAY_MS;
  s.looks_spaced.store(false, std::memory_order_relaxed);
  if (refused) {
    set_timer(s, 1, FLUSH_DELAY_MS);
  } else {
    set_timer(s, 0, 0);
  }
}

// A non-blocking description of a pipe or terminal of our own, so that a
// large write never blocks and the descriptor's own flags (shared with the
// BBS and with children) stay as they are.
int private_writer(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) return -1;
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int writer = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (writer < 0) return -1;
  struct stat mine {};
  if (fstat(writer, &mine) != 0 || mine.st_dev != st.st_dev || mine.st_ino != st.st_ino ||
      mine.st_rdev != st.st_rdev) {
    close(writer);
    return -1;
  }
  return writer;
}

}  // namespace

namespace {

// A put that may not go straight into the ring: the line gone, the ring at
// the flush mark or full, or a batch to open for the flusher.
[[gnu::noinline]] int put_byte_with_checks(HostLine *line, uint8_t byte) {
  // Output is still tried after the input ended: a caller who closed only
  // the sending side still reads, and the write tells when nobody does.
  if (line->kind == LineKind::dead || line->output_gone.load(std::memory_order_relaxed)) return -1;
  LineOutput &o = line->out;
  const uint64_t h = o.head.load(std::memory_order_relaxed);
  if (h - o.tail_seen >= FLUSH_AT) {
    o.tail_seen = o.tail.load(std::memory_order_acquire);
    if (h - o.tail_seen == LINE_OUTPUT_SIZE) {
      line_output_flush(line, false);
      if (line->output_gone.load()) return -1;
      o.tail_seen = o.tail.load(std::memory_order_acquire);
      if (h - o.tail_seen == LINE_OUTPUT_SIZE) return 0;  // the transmitter is full
    }
  }
  // The byte is the writers' once the head covers it: they load the head
  // (acquire) before they read the ring, and store the tail (release) only
  // after the host has taken the bytes, which the acquire loads of the tail
  // above order before the slots are put to use again. A release store is a
  // plain store on x86, where a sequentially consistent one is an xchg.
  o.ring[h & RING_MASK] = byte;
  o.head.store(h + 1, std::memory_order_release);
  if (!state().batch_open || state().looks_spaced.load(std::memory_order_relaxed)) open_batch();
  if (h + 1 - o.tail_seen == FLUSH_AT) line_output_flush(line, false);
  return 1;
}

}  // namespace

// Nearly every byte finds the line there, room below the flush mark and the
// batch open: it is stored and published, and nothing else.
int line_output_put_byte(HostLine *line, uint8_t byte) {
  LineOutput &o = line->out;
  const uint64_t h = o.head.load(std::memory_order_relaxed);
  const WritePath &s = state();
  if (line->kind == LineKind::dead || line->output_gone.load(std::memory_order_relaxed) ||
      h + 1 - o.tail_seen >= FLUSH_AT || !s.batch_open ||
      s.looks_spaced.load(std::memory_order_relaxed)) {
    return put_byte_with_checks(line, byte);
  }
  o.ring[h & RING_MASK] = byte;
  o.head.store(h + 1, std::memory_order_release);
  return 1;
}

long line_output_put(HostLine *line, const uint8_t *bytes, size_t n) {
  size_t taken = 0;
  while (taken < n) {
    const int r = line_output_put_byte(line, bytes[taken]);
    if (r < 0) return taken == 0 ? -1 : static_cast<long>(taken);
    if (r == 0) break;
    ++taken;
  }
  return static_cast<long>(taken);
}

void line_output_flush(HostLine *line, bool wait) {
  WritePath &s = state();
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(s.writers);
      write_out(line);
    }
    if (!wait || host_line_unsent(line) == 0 || line->output_gone.load()) return;
    pollfd p{line->out_fd, POLLOUT, 0};
    poll(&p, 1, 100);
  }
}

void host_line_flush_all(bool wait) {
  int fds[MAX_LINES];
  int count = 0;
  bool refused = false;
  while (flush_pass(fds, &count, wait)) {
    refused = true;
    if (!wait) break;
    pollfd polls[MAX_LINES];
    for (int i = 0; i < count; ++i) polls[i] = pollfd{fds[i], POLLOUT, 0};
    poll(polls, static_cast<nfds_t>(count), 100);
  }
  close_batch(refused && !wait);
}

uint64_t host_line_unsent(const HostLine *line) {
  return line->out.head.load() - line->out.tail.load();
}

void host_line_set_stall_limit_ms(uint64_t ms) { stall_limit.store(ms); }

uint64_t host_line_stall_limit_ms() { return stall_limit.load(); }

void line_output_start(HostLine *line) {
  child_set_before_start([] { host_line_flush_all(true); });
  if (line->kind == LineKind::stream) line->out.writer_fd = private_writer(line->out_fd);
  WritePath &s = state();
  {
    std::lock_guard<std::mutex> hold(s.writers);
    for (HostLine *&slot : s.lines) {
      if (!slot) {
        slot = line;
        break;
      }
    }
  }
  start_flusher();
}

void line_output_end(HostLine *line) {
  line_output_flush(line, true);
  WritePath &s = state();
  std::lock_guard<std::mutex> hold(s.writers);
  for (HostLine *&slot : s.lines) {
    if (slot == line) slot = nullptr;
  }
  if (line->out.writer_fd >= 0) close(line->out.writer_fd);
  line->out.writer_fd = -1;
}

void line_output_lock() { state().writers.lock(); }

void line_output_unlock() { state().writers.unlock(); }
