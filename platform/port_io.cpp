// I/O port access: the PC's devices or a bus a test puts in their place.
#include "platform/port_io.h"

#include "platform/cpu.h"
#include "platform/pic.h"
#include "platform/uart.h"

namespace {

// Sends each port access to a test's bus when one is set, otherwise to the UART or interrupt
// controller at that port, delivering pending interrupts before and after it while the interrupt
// flag is set.
const PortBus *test_bus = nullptr;

bool is_pic(uint16_t port) { return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1; }

void before_access() {
  if (!cpu_interrupts_enabled()) return;
  uart_service(false);
  pic_deliver();
}

void after_access() {
  if (cpu_interrupts_enabled()) pic_deliver();
}

}  // namespace

uint8_t port_in(uint16_t port) {
  if (test_bus) return test_bus->in(port);
  before_access();
  // A port that no device claims reads as 0xFF.
  uint8_t value = 0xFF;
  if (uart_com_at(port)) {
    value = uart_read(port);
  } else if (is_pic(port)) {
    value = pic_read(port);
  }
  after_access();
  return value;
}

void port_out(uint16_t port, uint8_t value) {
  if (test_bus) {
    test_bus->out(port, value);
    return;
  }
  before_access();
  if (uart_com_at(port)) {
    uart_write(port, value);
  } else if (is_pic(port)) {
    pic_write(port, value);
  }
  after_access();
}

// Only the pointer is kept, so the bus must outlive its use; nullptr brings the devices back.
void port_io_set_bus(const PortBus *bus) { test_bus = bus; }
