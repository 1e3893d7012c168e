// The PC's I/O ports (IN and OUT), for the drivers that program hardware.
//
// The ports are the PC's devices: the two interrupt controllers and the
// UARTs of COM1-COM4; other ports read 0xFF and ignore writes. Each access
// first services the serial side (received bytes, interrupts) when the
// processor's interrupt flag is set, which is how a receive interrupt reaches
// the program. Tests can put a bus of their own in place of the PC's.
#pragma once

#include <cstdint>

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// A replacement for the PC's ports; nullptr puts the PC back.
struct PortBus {
  uint8_t (*in)(uint16_t port);
  void (*out)(uint16_t port, uint8_t value);
};
void port_io_set_bus(const PortBus *bus);
