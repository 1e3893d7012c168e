// The BIOS timer tick (the word at 0040:006C) and millisecond delays on the
// host. The tick counts 18.2 a second from the host's monotonic clock and
// wraps at 65536. Delays block in the host instead of spinning.
//
// Tests can swap the host clock for a fake one: a manual clock that only moves
// when told to (delays then advance it at once instead of sleeping), or their
// own pair of functions. Every call here is safe from several threads.
#pragma once

#include <cstdint>

// The current tick count, 0-65535.
uint16_t bios_tick();

// Milliseconds on the monotonic clock (real or fake); the tick's base.
uint64_t bios_clock_ms();

// Waits `ms` milliseconds, blocking in the host. Before it blocks, whatever
// must be up to date during a wait (the console picture) is brought up to date.
void bios_delay(uint32_t ms);

// A substitute clock: `now_ms` gives monotonic milliseconds, `sleep_ms` waits
// (or pretends to). Passing nullptr for both puts the host clock back.
using BiosNowFn = uint64_t (*)();
using BiosSleepFn = void (*)(uint32_t ms);
void bios_clock_override(BiosNowFn now_ms, BiosSleepFn sleep_ms);

// The built-in manual clock: after bios_fake_clock_start the clock stands at
// `start_ms` and moves only by bios_fake_clock_advance and by bios_delay.
void bios_fake_clock_start(uint64_t start_ms);
void bios_fake_clock_advance(uint64_t ms);
void bios_fake_clock_stop();  // back to the host clock

// Hook run by bios_delay (and by every other host wait of the PC layer)
// before it blocks; the console registers its flush here.
using BiosWaitHook = void (*)();
void bios_set_wait_hook(BiosWaitHook hook);
// Further hooks run after that one, in the order added (the host lines'
// flush, the door's look at the BBS's signals); adding one twice adds it once.
void bios_add_wait_hook(BiosWaitHook hook);
void bios_before_wait();
