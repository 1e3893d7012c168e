// The speed of a serial device: any rate in bits per second, the standard
// ones and the others (7200, 14400, 28800, ...) alike, through the kernel's
// termios2 interface. Apart from the rest of the host line because its
// record of the terminal modes is not the C library's.
#pragma once

#include <cstddef>
#include <cstdint>

// Sets both directions of the terminal `fd` to `bps` once what was written
// has been sent, and reads the speed back. False, with the reason in
// `reason`, when the device refused it or runs at another speed after all
// (more than 2% off).
bool line_speed_set(int fd, uint32_t bps, char *reason, size_t reason_size);

// The device's output speed in bits per second; 0 when it cannot be read.
uint32_t line_speed_get(int fd);
