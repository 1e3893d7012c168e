// A cheap millisecond clock for code that asks for the time on every I/O
// port access or every byte sent: the kernel's coarse monotonic clock, read
// afresh only when the processor's cycle counter shows that some tens of
// microseconds have passed since this thread last read it.
#pragma once

#include <cstdint>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

inline uint64_t coarse_clock_read_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

inline uint64_t coarse_clock_ms() {
#if defined(__x86_64__) || defined(__i386__)
  // 100,000 cycles: 20-100 us on any processor this runs on, well under the
  // clock's own step of one to four milliseconds.
  constexpr uint64_t REREAD_CYCLES = 100000;
  thread_local uint64_t last_cycles = 0;
  thread_local uint64_t last_ms = 0;
  const uint64_t cycles = __rdtsc();
  if (last_ms != 0 && cycles - last_cycles < REREAD_CYCLES) return last_ms;
  last_cycles = cycles;
  last_ms = coarse_clock_read_ms();
  return last_ms;
#else
  return coarse_clock_read_ms();
#endif
}
