// The BIOS tick and delays over the host's monotonic clock, with a fake clock
// for tests.
#include "platform/time/bios_tick.h"

#include <atomic>

#include "platform/host/host.h"
#include "platform/time/bios_ticker.h"

namespace {

std::atomic<uint64_t> fake_now{0};

uint64_t fake_now_ms() { return fake_now.load(std::memory_order_acquire); }
void fake_sleep_ms(uint32_t ms) { fake_now.fetch_add(ms, std::memory_order_acq_rel); }

// Comparing this pointer with host_monotonic_ms is also how bios_tick tells the host's clock from
// a substitute.
std::atomic<BiosNowFn> now_fn{host_monotonic_ms};
std::atomic<BiosSleepFn> sleep_fn{host_sleep_ms};
std::atomic<BiosWaitHook> wait_hook{nullptr};
constexpr int MORE_HOOKS = 4;
std::atomic<BiosWaitHook> more_hooks[MORE_HOOKS] = {};

}  // namespace

uint64_t bios_clock_ms() { return now_fn.load(std::memory_order_acquire)(); }

uint16_t bios_tick() {
  uint16_t kept = 0;
  if (ticker_read(&kept)) return kept;
  const BiosNowFn now = now_fn.load(std::memory_order_acquire);
  // A substitute clock is read directly and never reported to the ticker, which follows the host's
  // clock only. At 1000 ms the count is 1000 * 91 / 5000 = 18.
  if (now != host_monotonic_ms) return static_cast<uint16_t>(ticks_at_ms(now()));
  // The tick needs no finer clock than the coarse one, which is cheaper to
  // read; read often, it is left to the ticker.
  const uint64_t ticks = ticks_at_ms(host_coarse_ms());
  // Takes the count before the cast wraps it: the ticker publishes only larger values, so a
  // wrapped one would be ignored.
  ticker_note_read(ticks);
  return static_cast<uint16_t>(ticks);
}

void bios_delay(uint32_t ms) {
  bios_before_wait();
  sleep_fn.load(std::memory_order_acquire)(ms);
}

void bios_clock_override(BiosNowFn now_ms, BiosSleepFn sleep_ms) {
  // While the ticker is live, bios_tick returns its kept count without looking at now_fn.
  ticker_stop();
  now_fn.store(now_ms ? now_ms : host_monotonic_ms, std::memory_order_release);
  sleep_fn.store(sleep_ms ? sleep_ms : host_sleep_ms, std::memory_order_release);
}

void bios_fake_clock_start(uint64_t start_ms) {
  // Set before the fake functions are installed, so a reader that finds them sees the new start
  // time.
  fake_now.store(start_ms, std::memory_order_release);
  bios_clock_override(fake_now_ms, fake_sleep_ms);
}

void bios_fake_clock_advance(uint64_t ms) { fake_now.fetch_add(ms, std::memory_order_acq_rel); }

void bios_fake_clock_stop() { bios_clock_override(nullptr, nullptr); }

void bios_set_wait_hook(BiosWaitHook hook) { wait_hook.store(hook, std::memory_order_release); }

void bios_add_wait_hook(BiosWaitHook hook) {
  for (auto &slot : more_hooks) {
    BiosWaitHook expected = nullptr;
    if (slot.load(std::memory_order_acquire) == hook) return;
    if (slot.compare_exchange_strong(expected, hook, std::memory_order_acq_rel)) return;
    // A failed exchange leaves the slot's content in `expected`; this catches another thread
    // adding the same hook since the load above.
    if (expected == hook) return;
  }
}

void bios_before_wait() {
  ticker_stop();
  BiosWaitHook hook = wait_hook.load(std::memory_order_acquire);
  if (hook) hook();
  // Slots fill from the front and are not emptied, so array order is the order of adding.
  for (auto &slot : more_hooks) {
    BiosWaitHook more = slot.load(std::memory_order_acquire);
    if (more) more();
  }
}
