// The PC's processor as the door library sees it: the interrupt flag, the
// interrupt vector table and software interrupts.
//
// A vector points to an InterruptHandler: the bytes at its entry point (which
// drivers such as a FOSSIL use for their signature) and the host function
// that does its work. Every vector starts at a do-nothing handler. Hardware
// interrupts are delivered by the interrupt controllers (platform/serial/pic.h) on
// the program's own thread, only while the interrupt flag is set, and with
// the flag cleared while the handler runs.
#pragma once

#include <cstdint>

// The registers a software interrupt takes and gives back.
struct CpuRegs {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
};

inline uint8_t cpu_high(uint16_t reg) { return static_cast<uint8_t>(reg >> 8); }
inline uint8_t cpu_low(uint16_t reg) { return static_cast<uint8_t>(reg & 0xFF); }
inline uint16_t cpu_word(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}

inline constexpr int CPU_ENTRY_BYTES = 16;

struct InterruptHandler {
  uint8_t entry[CPU_ENTRY_BYTES];  // the code bytes at the handler's entry point
  void (*service)(CpuRegs &regs);  // what the handler does; nullptr returns at once
};

// The interrupt vector table. Setting nullptr puts the do-nothing handler back.
const InterruptHandler *cpu_get_vector(uint8_t number);
void cpu_set_vector(uint8_t number, const InterruptHandler *handler);

// A software interrupt (INT n): runs the vector's handler on `regs`.
void cpu_interrupt(uint8_t number, CpuRegs &regs);

// The interrupt flag (CLI/STI). Enabling delivers what became pending while
// interrupts were off.
void cpu_disable_interrupts();
void cpu_enable_interrupts();
bool cpu_interrupts_enabled();

// Runs a hardware interrupt's handler as the processor takes it: the flag is
// cleared for the handler and set again on its return.
void cpu_take_interrupt(uint8_t number);

// Back to the state at load: every vector at the do-nothing handler, the
// interrupt flag set, and the FOSSIL driver installed when DOOR_FOSSIL=1.
void cpu_reset();
