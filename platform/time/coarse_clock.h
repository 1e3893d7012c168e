// The millisecond clock for code that asks for the time on every I/O port
// access or every byte sent: the kernel's coarse monotonic clock, read from
// the vDSO's page without a system call or a cycle-counter read.
#pragma once

#include <cstdint>
#include <ctime>

inline uint64_t coarse_clock_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}
