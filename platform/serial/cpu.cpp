// The interrupt flag, the vector table and software interrupts of the PC.
#include "platform/serial/cpu.h"

#include "platform/serial/fossil.h"
#include "platform/serial/pic.h"

namespace {

// IRET as the entry point: an unused vector returns at once.
const InterruptHandler DEFAULT_HANDLER = {{0xCF}, nullptr};

const InterruptHandler *vectors[256];
bool interrupts_on = true;
bool initialised = false;

// Once, before the first use: kept out of line, as every software interrupt
// (a FOSSIL call for every byte sent) looks.
[[gnu::noinline, gnu::cold]] void initialise() { cpu_reset(); }

void ensure_initialised() {
  if (!initialised) initialise();
}

}  // namespace

void cpu_reset() {
  initialised = true;
  for (const InterruptHandler *&v : vectors) v = &DEFAULT_HANDLER;
  interrupts_on = true;
  fossil_install_if_configured();
}

const InterruptHandler *cpu_get_vector(uint8_t number) {
  ensure_initialised();
  return vectors[number];
}

void cpu_set_vector(uint8_t number, const InterruptHandler *handler) {
  ensure_initialised();
  vectors[number] = handler ? handler : &DEFAULT_HANDLER;
}

void cpu_interrupt(uint8_t number, CpuRegs &regs) {
  const InterruptHandler *handler = cpu_get_vector(number);
  if (handler->service) handler->service(regs);
}

void cpu_disable_interrupts() { interrupts_on = false; }

void cpu_enable_interrupts() {
  bool was_on = interrupts_on;
  interrupts_on = true;
  if (!was_on) pic_deliver();
}

bool cpu_interrupts_enabled() { return interrupts_on; }

void cpu_take_interrupt(uint8_t number) {
  const InterruptHandler *handler = cpu_get_vector(number);
  bool was_on = interrupts_on;
  interrupts_on = false;
  CpuRegs regs{};
  if (handler->service) handler->service(regs);
  interrupts_on = was_on;
}
