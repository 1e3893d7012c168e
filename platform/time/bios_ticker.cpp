// The ticker thread that keeps the BIOS tick while the program reads it
// often, and its hand-over with the readers.
#include "platform/time/bios_ticker.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/host/host.h"
#include "platform/time/background_thread.h"

namespace {

// Allocated once and never freed: the thread may still run while the
// program's statics are destroyed at exit.
struct TickerState {
  std::atomic<bool> live{false};    // `ticks` is kept: readers take it, the thread runs
  std::atomic<uint64_t> ticks{0};   // the count last published; only grows
  std::atomic<int> clock_reads{0};  // reads from the clock since the last wait
  std::mutex mutex;                 // guards `running` and the changes of `live`
  std::condition_variable wanted_cv;
  bool running = false;
};

TickerState *ticker = new TickerState;

// A child of fork() has no ticker thread: it reads the clock until it
// starts one of its own.
void after_fork_in_child() { ticker = new TickerState; }

void publish(TickerState &s, uint64_t ticks) {
  uint64_t seen = s.ticks.load(std::memory_order_relaxed);
  while (seen < ticks && !s.ticks.compare_exchange_weak(seen, ticks, std::memory_order_release,
                                                        std::memory_order_relaxed)) {
  }
}

// Sleeps until the coarse clock shows the tick after `ticks`.
void sleep_past_tick(uint64_t ticks, uint64_t step_ms) {
  const uint64_t next_ms = ((ticks + 1) * 5000u + 90u) / 91u;  // first ms of the next tick
  host_sleep_until_ms(next_ms + step_ms);
}

void ticker_main(TickerState *s) {
  pthread_setname_np(pthread_self(), "bios-ticker");  // for top and the tests
  // The coarse clock trails the monotonic one by up to its step.
  const uint64_t step_ms = host_coarse_step_ms();
  std::unique_lock<std::mutex> lock(s->mutex);
  for (;;) {
    s->wanted_cv.wait(lock, [s] { return s->live.load(std::memory_order_relaxed); });
    lock.unlock();
    const uint64_t before = s->ticks.load(std::memory_order_relaxed);
    sleep_past_tick(before, step_ms);
    const uint64_t now = ticks_at_ms(host_coarse_ms());
    if (now > before) {
      publish(*s, now);
    } else {
      host_sleep_ms(1);  // the clocks disagree: look again soon
    }
    lock.lock();
  }
}

void start_thread(TickerState &s) {
  s.running = true;
  static bool fork_handler = false;
  if (!fork_handler) {
    fork_handler = true;
    pthread_atfork(nullptr, nullptr, after_fork_in_child);
  }
  background_thread_start([](void *state) { ticker_main(static_cast<TickerState *>(state)); }, &s);
}

}  // namespace

bool ticker_read(uint16_t *tick) {
  const TickerState &s = *ticker;
  if (!s.live.load(std::memory_order_acquire)) return false;
  *tick = static_cast<uint16_t>(s.ticks.load(std::memory_order_acquire));
  return true;
}

void ticker_note_read(uint64_t ticks) {
  TickerState &s = *ticker;
  if (s.clock_reads.fetch_add(1, std::memory_order_relaxed) + 1 < TICKER_AFTER_READS) return;
  std::lock_guard<std::mutex> hold(s.mutex);
  if (s.live.load(std::memory_order_relaxed)) return;
  publish(s, ticks);
  s.live.store(true, std::memory_order_release);
  if (s.running) {
    s.wanted_cv.notify_one();
  } else {
    start_thread(s);
  }
}

void ticker_stop() {
  TickerState &s = *ticker;
  s.clock_reads.store(0, std::memory_order_relaxed);
  if (!s.live.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(s.mutex);
  s.live.store(false, std::memory_order_release);
}
