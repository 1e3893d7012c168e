// The BIOS tick kept up to date by a thread while the program reads it
// often, as the PC's timer interrupt keeps the word at 0040:006C: a driver
// reads the tick for every byte it sends, and a clock read for each would
// cost more than the byte.
//
// For bios_tick only. The ticker starts after TICKER_AFTER_READS reads of
// the tick with no wait between them and stops at the next wait, so a door
// that waits for a key never wakes it. While it runs a read is one atomic
// load; its value follows the coarse clock's tick within the clock's step
// and a wake-up, and never goes back.
#pragma once

#include <cstdint>

inline constexpr int TICKER_AFTER_READS = 64;

// The tick count of a time on the monotonic clock, before it wraps: 18.2
// ticks a second, 182/10000 as 91/5000 (exact below 2^57 ms).
inline uint64_t ticks_at_ms(uint64_t ms) { return ms * 91u / 5000u; }

// The kept tick, when the ticker keeps it.
bool ticker_read(uint16_t *tick);

// A read of the tick from the clock (`ticks` its count): counts towards
// starting the ticker, which starts from it.
void ticker_note_read(uint64_t ticks);

// The program is about to wait, or the clock is no longer the host's: the
// tick is read from the clock again until the ticker is wanted anew.
void ticker_stop();
