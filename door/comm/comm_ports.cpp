// The port table of direct UART mode and the non-standard IRQs.
#include "door/comm/comm_state.h"

namespace {

struct PortEntry {
  uint16_t base;
  int irq;
  uint16_t vector;
};

const PortEntry PORT_TABLE[4] = {
    {0x3F8, 4, 0x0C},
    {0x2F8, 3, 0x0B},
    {0x3E8, 4, 0x0C},
    {0x2E8, 3, 0x0B},
};

}  // namespace

// The port must be 1-4, since it indexes the table unchecked; comm_open refuses others.
CommPortSetup comm_port_setup(int port, int irq) {
  const PortEntry &entry = PORT_TABLE[port - 1];
  CommPortSetup setup{};
  setup.uart_base = entry.base;
  setup.irq = irq != 0 ? irq : entry.irq;
  // IRQs 0-7 start at vector 0x08, 8-15 at 0x70. IRQ 5 gives vector 0x0D, controller 0x20, mask
  // 0x20; IRQ 10 gives 0x72, 0xA0 and 0x04.
  setup.vector = irq == 0  ? entry.vector
                 : irq < 8 ? static_cast<uint16_t>(irq + 0x08)
                           : static_cast<uint16_t>(irq + 0x68);
  setup.slave = irq > 7 ? 1 : 0;
  setup.pic_base = setup.slave ? 0xA0 : 0x20;
  setup.irq_mask = static_cast<uint8_t>(1u << (setup.irq % 8));
  return setup;
}
