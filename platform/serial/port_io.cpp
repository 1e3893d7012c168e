// I/O port access: the PC's devices or a bus a test puts in their place.
#include "platform/serial/port_io.h"

#include "platform/serial/cpu.h"
#include "platform/serial/pic.h"
#include "platform/serial/uart.h"

namespace {

const PortBus *test_bus = nullptr;

bool is_pic(uint16_t port) { return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1; }

// Around an access to any other port: a controller's command may make a
// request deliverable.
void before_access() {
  if (!cpu_interrupts_enabled()) return;
  uart_service(false);
  pic_deliver();
}

void after_access() {
  if (cpu_interrupts_enabled()) pic_deliver();
}

// Any port but a UART's, and every port while a test's bus is in place.
[[gnu::noinline]] uint8_t other_port_in(uint16_t port) {
  if (test_bus) return test_bus->in(port);
  before_access();
  const uint8_t value = is_pic(port) ? pic_read(port) : 0xFF;
  after_access();
  return value;
}

[[gnu::noinline]] void other_port_out(uint16_t port, uint8_t value) {
  if (test_bus) {
    test_bus->out(port, value);
    return;
  }
  before_access();
  if (is_pic(port)) pic_write(port, value);
  after_access();
}

}  // namespace

// A driver's own UART is the hot path: it services itself.
uint8_t port_in(uint16_t port) {
  if (test_bus == nullptr && uart_owns_port(port)) return uart_port_in(port);
  return other_port_in(port);
}

void port_out(uint16_t port, uint8_t value) {
  if (test_bus == nullptr && uart_owns_port(port)) {
    uart_port_out(port, value);
  } else {
    other_port_out(port, value);
  }
}

void port_io_set_bus(const PortBus *bus) { test_bus = bus; }
